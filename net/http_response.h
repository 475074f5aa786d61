// The response side of the HTTP GET client, apart from any socket: the header is skipped up to
// its first empty line and the body bytes that follow go to a file, a text buffer, or both.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_io.h"

struct HttpResponseReader {
    int header_state;  // line feeds in a row (carriage returns not counting); 2 ends the header
    PlatformFile file;  // PLATFORM_FILE_NONE for none
    // Either a buffer of fixed room (remaining counts down, a NUL always follows the copy) or a
    // growing text that keeps the body up to its first NUL, at most remaining - 1 bytes.
    char* buffer;
    std::string* text;
    bool text_ended;  // a NUL came: the text keeps nothing more
    int32_t remaining;
    bool write_failed;
};

// A reader that writes the body to file (or none) and copies it into buffer, of buffer_size
// bytes (or none).
HttpResponseReader http_response_reader(PlatformFile file, char* buffer, int32_t buffer_size);

// Takes one received chunk. True when the text has all it can take and the transfer may end
// (never on the chunk that ends the header).
bool http_response_take(HttpResponseReader* reader, const uint8_t* bytes, int32_t count);
