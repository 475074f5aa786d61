// The shader slots: ARB shader objects compiled from source files or memory blocks, linked into
// programs, made current, and given uniform and attribute values by name.
#include "gfx3d/shaders.h"

#include <new>

#include "platform/gl_entry_points.h"
#include "runtime/engine_limits.h"
#include "system/file_channel.h"

// Keeps GL shader and program objects in numbered engine slots and works on them through entry
// points that may be null, hence the checks before use. Loading a slot frees its old objects,
// compiles the sources that can be read and links the result; making the slot current is a
// separate step. The uniform and attribute setters look names up in the current slot's program, so
// a slot has to be loaded and made current first. Diagnostics go to an optional callback.
int32_t shader_support_message_pending = 1;
const char* const shader_support_message = "No OpenGL 2.0 Shader Support";

namespace {

// The unsigned comparison also rejects negative numbers cast by the callers: -1 becomes
// 4294967295, beyond the last slot, and gives null.
ShaderSlot* slot_of(Veviveve3D* engine, uint32_t n) {
    return engine && n < uint32_t(SHADER_SLOT_COUNT) ? &engine->shader_slots[n] : nullptr;
}

void say(ShaderMessage message, const char* text) {
    if (message) message(text);
}

// Zeroing the slot makes a second delete do nothing, since zero members are skipped. Without the
// delete entry point the slot keeps its numbers.
void delete_slot_objects(ShaderSlot* slot) {
    if (!gl_entry.glDeleteObjectARB) return;
    if (slot->program) gl_entry.glDeleteObjectARB(slot->program);
    if (slot->vertex_shader) gl_entry.glDeleteObjectARB(slot->vertex_shader);
    if (slot->fragment_shader) gl_entry.glDeleteObjectARB(slot->fragment_shader);
    *slot = ShaderSlot{0, 0, 0};
}

// The whole source, NUL-terminated, in a new[] buffer; null when it cannot be opened or read.
char* read_source(const char* name) {
    FileChannel channel;
    if (!file_channel_open(&channel, name)) return nullptr;
    const int64_t size = channel.size;
    char* text = nullptr;
    // A file of SHADER_SOURCE_MAX bytes or more is refused by leaving text null; the extra byte
    // holds the terminator.
    if (size >= 0 && size < SHADER_SOURCE_MAX) text = new (std::nothrow) char[size_t(size) + 1];
    if (text && size > 0 && !file_channel_read(&channel, text, size)) {
        delete[] text;
        text = nullptr;
    }
    file_channel_close(&channel);
    if (text) text[size] = '\0';
    return text;
}

// Compiles one source into *object; 1 when it compiled, -1 when the source was skipped.
int32_t compile_source(const char* name, GLenum type, uint32_t* object, const char* failure,
                       ShaderMessage message) {
    // -1 is kept apart from a failed compile (0) so that the caller's earlier result survives a
    // stage that is left out.
    if (!name || !name[0]) return -1;
    char* text = read_source(name);
    if (!text) return -1;
    *object = gl_entry.glCreateShaderObjectARB(type);
    const GLcharARB* sources[1] = {text};
    gl_entry.glShaderSourceARB(*object, 1, sources, nullptr);
    gl_entry.glCompileShaderARB(*object);
    // GL keeps its own copy of the source, so the buffer can go before the status is read.
    delete[] text;
    if (shader_check_status(*object, 1, message)) return 1;
    say(message, failure);
    return 0;
}

}  // namespace

bool shader_load_supported() {
    return gl_entry.glCreateShaderObjectARB && gl_entry.glCompileShaderARB &&
           gl_entry.glLinkProgramARB && gl_entry.glCreateProgramObjectARB &&
           gl_entry.glShaderSourceARB && gl_entry.glAttachObjectARB &&
           gl_entry.glGetObjectParameterivARB;
}

int32_t shader_check_status(uint32_t object, uint8_t is_shader, ShaderMessage message) {
    if (!gl_entry.glGetObjectParameterivARB) return 0;
    GLint status = 0;
    gl_entry.glGetObjectParameterivARB(
        object, is_shader ? GL_OBJECT_COMPILE_STATUS_ARB : GL_OBJECT_LINK_STATUS_ARB, &status);
    if (status != 0) return 1;
    if (message && gl_entry.glGetInfoLogARB) {
        GLint length = 0;
        gl_entry.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
        // A reported length of 0 would make log[length - 1] below write before the buffer, so at
        // least one byte is allocated.
        if (length < 1) length = 1;
        char* log = new (std::nothrow) char[size_t(length)];
        if (log) {
            log[0] = '\0';
            gl_entry.glGetInfoLogARB(object, length, nullptr, log);
            log[length - 1] = '\0';
            message(log);
            delete[] log;
        }
    }
    return 0;
}

int32_t engine3d_load_shader(Veviveve3D* engine, uint32_t n, const char* vertex_source,
                             const char* fragment_source, ShaderMessage message) {
    ShaderSlot* slot = slot_of(engine, n);
    if (!slot) return 0;
    if (!shader_load_supported()) {
        // The flag is cleared only when a callback receives the text, so a silent first load
        // leaves the message for a later one.
        if (message && shader_support_message_pending) {
            shader_support_message_pending = 0;
            message(shader_support_message);
        }
        return 0;
    }
    delete_slot_objects(slot);
    // The result is that of the last source compiled.
    int32_t result = 0;
    int32_t compiled = compile_source(vertex_source, GL_VERTEX_SHADER_ARB, &slot->vertex_shader,
                                      "vertex shader failed", message);
    // A skipped stage leaves the result alone: a compiled vertex shader with no fragment source
    // gives 1 and then -1, so the result stays 1 and the program is linked from the vertex shader
    // alone.
    if (compiled >= 0) result = compiled;
    compiled = compile_source(fragment_source, GL_FRAGMENT_SHADER_ARB, &slot->fragment_shader,
                              "fragment shader failed", message);
    if (compiled >= 0) result = compiled;
    // When this returns, no program has been made, and any shader objects created above stay in
    // the slot until the next load or delete.
    if (!result || (!slot->vertex_shader && !slot->fragment_shader)) return result;
    slot->program = gl_entry.glCreateProgramObjectARB();
    if (slot->vertex_shader) gl_entry.glAttachObjectARB(slot->program, slot->vertex_shader);
    if (slot->fragment_shader) gl_entry.glAttachObjectARB(slot->program, slot->fragment_shader);
    gl_entry.glLinkProgramARB(slot->program);
    if (shader_check_status(slot->program, 0, message)) return 1;
    say(message, "link shader failed");
    return 0;
}

// A slot without a program becomes current all the same: program 0 is bound, which means
// fixed-function rendering.
void engine3d_use_shader(Veviveve3D* engine, int32_t n) {
    if (!engine || !gl_entry.glUseProgramObjectARB) return;
    ShaderSlot* slot = slot_of(engine, uint32_t(n));
    if (slot) {
        engine->current_shader = n;
        gl_entry.glUseProgramObjectARB(slot->program);
    } else {
        gl_entry.glUseProgramObjectARB(0);
        engine->current_shader = -1;
    }
}

namespace {

// The program in use, 0 when no slot is current.
uint32_t current_program(Veviveve3D* engine) {
    ShaderSlot* slot = slot_of(engine, uint32_t(engine ? engine->current_shader : -1));
    return slot ? slot->program : 0;
}

bool slot_current(Veviveve3D* engine) {
    return engine && uint32_t(engine->current_shader) < uint32_t(SHADER_SLOT_COUNT);
}

void undefined_name(ShaderMessage message, const char* what, const char* name) {
    say(message, what);
    say(message, name);
}

}  // namespace

// glUniform1fARB writes to the program in use, so this relies on engine3d_use_shader having bound
// the program the name is looked up in. Location -1 also comes back for a uniform the linker
// dropped because the shader never uses it.
void engine3d_set_uniform_float(Veviveve3D* engine, const char* name, float value,
                                ShaderMessage message) {
    if (!name || !gl_entry.glGetUniformLocationARB || !slot_current(engine)) return;
    const GLint location = gl_entry.glGetUniformLocationARB(current_program(engine), name);
    if (location == -1) {
        undefined_name(message, "undefined uniform:", name);
    } else if (gl_entry.glUniform1fARB) {
        gl_entry.glUniform1fARB(location, value);
    }
}

void engine3d_set_uniform_int(Veviveve3D* engine, const char* name, int32_t value,
                              ShaderMessage message) {
    if (!name || !gl_entry.glGetUniformLocationARB || !slot_current(engine)) return;
    const GLint location = gl_entry.glGetUniformLocationARB(current_program(engine), name);
    if (location == -1) {
        undefined_name(message, "undefined uniform:", name);
    } else if (gl_entry.glUniform1iARB) {
        gl_entry.glUniform1iARB(location, value);
    }
}

// Sets the attribute's current value, which applies to vertices drawn while no array is enabled
// for that attribute.
void engine3d_set_attrib_float(Veviveve3D* engine, const char* name, float value,
                               ShaderMessage message) {
    if (!gl_entry.glGetAttribLocationARB || !gl_entry.glVertexAttrib1fARB) return;
    if (!name || !slot_current(engine)) return;
    const GLint location = gl_entry.glGetAttribLocationARB(current_program(engine), name);
    if (location == -1) {
        undefined_name(message, "undefined attrib:", name);
    } else {
        gl_entry.glVertexAttrib1fARB(GLuint(location), value);
    }
}

void engine3d_delete_shader(Veviveve3D* engine, uint32_t n) {
    ShaderSlot* slot = slot_of(engine, n);
    if (slot) delete_slot_objects(slot);
}
