#include "util/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace pellax {

namespace {

// The code point of the UTF-8 sequence at text[i], and its length in bytes; length 0 when
// the bytes there are no valid sequence (truncated, overlong, a surrogate, beyond U+10FFFF).
struct Decoded {
    std::uint32_t code_point = 0;
    std::size_t length = 0;
};

// Example: for the bytes C3 A9, the lead 0xC3 gives length 2 and bits 0x03, and the continuation
// adds 0x29, giving 0xE9. The smallest check rejects overlong forms such as C0 80, which decodes
// to 0.
Decoded decodeUtf8(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) {
        return static_cast<unsigned char>(text[k]);
    };
    const unsigned char lead = byte(i);
    // ASCII is returned as it is, control bytes included; the caller escapes those.
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07;
        smallest = 0x10000;
    } else {
        // A continuation byte or a byte from F8 up cannot start a sequence.
        return {};
    }
    // A sequence cut off by the end of the text counts as invalid, so nothing is read past the
    // end.
    if (i + length > text.size())
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {};
        code_point = (code_point << 6) | (byte(i + k) & 0x3F);
    }
    if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return {};
    return {code_point, length};
}

// Characters that are valid but act on the terminal or on how the text reads: C1 controls,
// the line and paragraph separators, the bidirectional marks, embeddings and isolates.
bool actsOnText(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200E && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
}

std::string byteEscape(unsigned char byte) {
    switch (byte) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    return escape;
}

// printableText, stopping after max_chars characters (escapes count as one) with "…".
std::string printable(std::string_view text, std::size_t max_chars) {
    std::string out;
    out.reserve(text.size());
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The limit is checked before the next character, so the ellipsis appears only when text
        // remains. Text of exactly max_chars characters ends without one.
        if (chars == max_chars) {
            out += "\u2026";
            break;
        }
        const Decoded d = decodeUtf8(text, i);
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // An invalid lead is escaped on its own and decoding resumes at the next byte, so one bad
        // byte does not swallow the bytes after it. C0 controls and DEL are escaped even though
        // they are valid UTF-8.
        if (d.length == 0 || byte < 0x20 || byte == 0x7F) {
            out += byteEscape(byte);
            ++i;
        } else if (actsOnText(d.code_point)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(d.code_point));
            out += escape;
            i += d.length;
        } else {
            out.append(text.data() + i, d.length);
            i += d.length;
        }
        ++chars;
    }
    return out;
}

}  // namespace

std::string printableText(std::string_view text) {
    // With npos as the limit, the character count never reaches it.
    return printable(text, std::string_view::npos);
}

std::string printableName(std::string_view name) {
    return printable(name, MAX_SHOWN_NAME_CHARS);
}

std::string printableMessage(std::string_view message) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    std::string joined;
    joined.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        if (!isSpace(message[i])) {
            joined += message[i++];
            continue;
        }
        // A whitespace run without a line break is kept as it is. A run with one becomes a single
        // space, or disappears at the start or end of the message. For example, "bad\n  header\n"
        // gives "bad header".
        std::size_t end = i;
        bool line_break = false;
        while (end < message.size() && isSpace(message[end])) {
            line_break = line_break || message[end] == '\n' || message[end] == '\r';
            ++end;
        }
        if (!line_break)
            joined.append(message.data() + i, end - i);
        else if (i != 0 && end != message.size())
            joined += ' ';
        i = end;
    }
    return printable(joined, MAX_SHOWN_MESSAGE_CHARS);
}

}  // namespace pellax
