// A plain array with removal from the front: it never holds more than 16 bytes.
#include "input_audio/typed_chars.h"

#include <cstring>

#include "globals/engine_globals.h"

// Keeps typed bytes in arrival order: push appends at the end, pop takes the front byte and shifts
// the rest down. Push never stores 0, so a 0 from pop means that nothing was waiting.
int32_t char_queue_push(int32_t c) {
    uint8_t b = uint8_t(c & 0xFF);
    if (b == 0) return c;
    if (b == 13) b = 10;
    if ((b >= 1 && b <= 7) || (b >= 11 && b <= 31)) return c;
    InputSystem* input = input_instance;
    if (!input) return c;
    GrowArray<uint8_t>* queue = &input->typed_chars;
    // When 16 bytes wait, the new one is dropped and the older ones stay.
    if (queue->count > TYPED_CHAR_MAX - 1) return c;
    if (!grow_array_append(queue, b)) return 0;
    return b;
}

int32_t char_queue_pop(InputSystem* input) {
    if (!input || input->typed_chars.count <= 0) return 0;
    GrowArray<uint8_t>* queue = &input->typed_chars;
    uint8_t b = queue->data[0];
    memmove(queue->data, queue->data + 1, size_t(queue->count - 1));
    --queue->count;
    if (b == 13) b = 10;
    // Bytes from 128 up come out negative: 233 becomes -23, which cmd_typed_key casts back to 233.
    return int32_t(int8_t(b));
}

uint8_t char_queue_consume(InputSystem* input) { return char_queue_pop(input) != 0 ? 1 : 0; }

RtString cmd_typed_key() {
    RtString text;
    int32_t c = char_queue_pop(engine_input);
    if (c != 0) string_append_char(&text, uint8_t(c));
    return text;
}
