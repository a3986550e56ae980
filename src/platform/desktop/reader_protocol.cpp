#include "platform/desktop/reader_protocol.h"

namespace crearbd::platform::reader {

void MessageBuilder::begin(Message type) {
    start_ = out_.size();
    out_ += static_cast<char>(type);
    out_.append(4, '\0');
}

void MessageBuilder::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void MessageBuilder::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void MessageBuilder::patch32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out_[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void MessageBuilder::text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
}

void MessageBuilder::end() { patch32(start_ + 1, static_cast<std::uint32_t>(payloadSize())); }

std::string_view PayloadReader::bytes(std::size_t n) {
    if (n > p_.size()) throw MalformedMessage{};
    const std::string_view out = p_.substr(0, n);
    p_.remove_prefix(n);
    return out;
}

std::uint8_t PayloadReader::u8() { return static_cast<std::uint8_t>(bytes(1)[0]); }

std::uint32_t PayloadReader::u32() {
    const std::string_view b = bytes(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

std::uint64_t PayloadReader::u64() {
    const std::string_view b = bytes(8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace crearbd::platform::reader
