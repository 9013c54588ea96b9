// A stream that can be read only once (standard input, a pipe) read as random access: only
// as far as reads ask, kept to be read again, bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ExpectThrow.h"
#include "tessik/Error.h"
#include "tessik/StreamAccessFactory.h"

namespace {

// A stream of `length` bytes (endless without one) that cannot seek, whose byte i is
// i % 251, and that counts what it gave.
class OneWayStream final : public tessik::StreamAccess {
public:
    explicit OneWayStream(std::optional<std::uint64_t> length) : m_length(length) {}
    tessik::FlagSet<tessik::StreamAccessCapability> capabilities() const override {
        return tessik::FlagSet<tessik::StreamAccessCapability>(
            tessik::StreamAccessCapability::READ);
    }
    void close() override {}
    void flush() override {}
    std::uint64_t size() override { return 0; }
    bool isEof() const override { return m_eof; }
    bool isOpen() const override { return true; }
    std::uint64_t read(std::uint64_t count, void* dst) override {
        if (m_length)
            count = std::min(count, *m_length - given);
        auto* out = static_cast<std::uint8_t*>(dst);
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint8_t>((given + i) % 251);
        given += count;
        m_eof = count == 0;
        return count;
    }
    std::uint64_t skip(std::uint64_t) override { return 0; }
    std::uint64_t write(std::uint64_t, const void*) override { return 0; }
    std::string description() const override { return "standard input"; }
    std::uint64_t tell() const override { return given; }
    void seek(std::int64_t, tessik::SeekOrigin) override {
        throw tessik::Error("cannot seek a pipe");
    }
    std::uint64_t given = 0;

private:
    std::optional<std::uint64_t> m_length;
    bool m_eof = false;
};

constexpr std::uint64_t kMost = 1 << 20;

TEST(SpooledRandomAccess, ReadsTheStreamOnlyAsFarAsAsked) {
    const auto stream = std::make_shared<OneWayStream>(std::nullopt);
    const auto source = tessik::RandomAccessFactory::spool(stream, kMost);
    std::uint8_t head[16];
    EXPECT_EQ(source->readAt(0, sizeof head, head), sizeof head);
    EXPECT_LE(stream->given, 64u * 1024);
    // Read again, and further on: the same bytes.
    std::uint8_t again[10];
    EXPECT_EQ(source->readAt(1000, sizeof again, again), sizeof again);
    for (std::uint64_t i = 0; i < sizeof again; ++i)
        EXPECT_EQ(again[i], (1000 + i) % 251);
    EXPECT_EQ(source->readAt(0, 1, head), 1u);
    EXPECT_EQ(head[0], 0);
    // Until it ends, it may hold the most allowed.
    EXPECT_EQ(source->size(), kMost);
}

TEST(SpooledRandomAccess, AnEndlessStreamStopsAtTheMostItMayHold) {
    const auto stream = std::make_shared<OneWayStream>(std::nullopt);
    const auto source = tessik::RandomAccessFactory::spool(stream, kMost);
    std::uint8_t byte = 0;
    EXPECT_THROW_EXACT(source->readAt(kMost, 1, &byte), tessik::Error,
                       "standard input holds more than 1048576 bytes");
    EXPECT_LE(stream->given, kMost + 1);
}

TEST(SpooledRandomAccess, AFiniteStreamEndsWhereItEnds) {
    const struct { std::uint64_t length; } cases[] = {{0}, {1000}, {kMost}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const auto source =
            tessik::RandomAccessFactory::spool(std::make_shared<OneWayStream>(c.length), kMost);
        std::vector<std::uint8_t> all(kMost + 10);
        EXPECT_EQ(source->readAt(0, all.size(), all.data()), c.length);
        EXPECT_EQ(source->size(), c.length);
        EXPECT_EQ(source->readAt(c.length, 5, all.data()), 0u);
    }
}

}  // namespace
