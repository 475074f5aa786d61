// The GL extension entry points of the engine, one slot each, null until the window creation
// loads them (platform_gl_load_entry_point). Only the renderers include this header.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gl_context.h"

// Slots are written by name through the rows of entry_table in platform/gl_context.cpp, which use
// the field name as the GL name to resolve. A new field therefore needs its exact GL name and a
// row there, or it stays null. Each group below is present or absent as a whole, but slots are
// loaded one at a time, so check a slot before calling through it.
struct GlEntryPoints {
    // GL_ARB_multitexture
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
    // GL_ARB_vertex_buffer_object
    PFNGLGENBUFFERSARBPROC glGenBuffersARB;
    PFNGLBINDBUFFERARBPROC glBindBufferARB;
    PFNGLBUFFERDATAARBPROC glBufferDataARB;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
    PFNGLMAPBUFFERARBPROC glMapBufferARB;
    PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB;
    // Uses the same presence check as the other buffer calls.
    PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB;
    // GL_ARB_shader_objects
    PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB;
    // Takes shader and program objects alike, as this extension gives both one handle type.
    PFNGLDELETEOBJECTARBPROC glDeleteObjectARB;
    PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB;
    PFNGLSHADERSOURCEARBPROC glShaderSourceARB;
    PFNGLCOMPILESHADERARBPROC glCompileShaderARB;
    // Answers for both kinds of object too, so compile and link status are read through this one
    // call.
    PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB;
    PFNGLATTACHOBJECTARBPROC glAttachObjectARB;
    PFNGLGETINFOLOGARBPROC glGetInfoLogARB;
    PFNGLLINKPROGRAMARBPROC glLinkProgramARB;
    PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB;
    PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB;
    PFNGLUNIFORM1FARBPROC glUniform1fARB;
    PFNGLUNIFORM1IARBPROC glUniform1iARB;
    // GL_ARB_vertex_shader
    PFNGLGETATTRIBLOCATIONARBPROC glGetAttribLocationARB;
    // Also present when only GL_ARB_vertex_program is offered, unlike glGetAttribLocationARB
    // above.
    PFNGLVERTEXATTRIB1FARBPROC glVertexAttrib1fARB;
    // GL_EXT_framebuffer_object
    PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT;
    PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT;
    PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT;
    PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT;
    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC glGetFramebufferAttachmentParameterivEXT;
};
// Defined in platform/gl_context.cpp; platform_gl_clear_entry_points sets every slot back to null.
extern GlEntryPoints gl_entry;
