#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace pellax {

// libjpeg reports errors through a callback that must not return: this one keeps the
// message and jumps back to the setjmp of whoever installed it.
struct JpegErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void jpegErrorJumpExit(j_common_ptr info) {
    JpegErrorJump* manager = reinterpret_cast<JpegErrorJump*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Installs the jump as the error handler of a compressor or decompressor not yet created.
inline jpeg_error_mgr* installJpegErrorJump(JpegErrorJump& errors) {
    jpeg_error_mgr* base = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorJumpExit;
    errors.message[0] = '\0';
    return base;
}

}  // namespace pellax
