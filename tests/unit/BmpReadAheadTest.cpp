// The reader's read-ahead of large files: a failure of a read made on the helper thread reaches
// the caller as the same failure, a sink's failure ends the decode without waiting on the helper,
// and the source never sees two reads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BmpFixture.h"
#include "image/BmpReader.h"
#include "rtl/Errors.h"

namespace {

// Serves the bytes, failing every read that reaches `failAt`, and counts reads in flight.
class FailingSource final : public veltrane::BmpSource {
public:
    FailingSource(std::vector<std::uint8_t> bytes, std::uint64_t failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
    std::uint64_t Size() override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n) override {
        if (++inFlight_ > 1) overlapped_ = true;
        if (std::this_thread::get_id() != owner_) elsewhere_ = true;
        struct Leave {
            std::atomic<int>& n;
            ~Leave() { --n; }
        } leave{inFlight_};
        if (offset >= bytes_.size()) return 0;
        n = std::min<std::size_t>(n, bytes_.size() - static_cast<std::size_t>(offset));
        if (offset + n > failAt_) throw veltrane::rtl::EReadError();
        std::memcpy(dst, bytes_.data() + offset, n);
        return n;
    }
    bool Overlapped() const { return overlapped_; }
    // Whether a read ran on another thread than the one that made the source.
    bool ReadElsewhere() const { return elsewhere_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t failAt_;
    std::atomic<int> inFlight_{0};
    std::atomic<bool> overlapped_{false}, elsewhere_{false};
    std::thread::id owner_ = std::this_thread::get_id();
};

class CountingSink final : public veltrane::BmpRowSink {
public:
    explicit CountingSink(int failAtRow) : failAtRow_(failAtRow) {}
    int rows = 0;
    void Begin(std::int32_t width, std::int32_t) override { row_.resize((static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}); }
    std::uint8_t* Row(std::int32_t) override { return row_.data(); }
    void RowDone(std::int32_t) override { Count(); }
    bool TakesRowsInPlace() const override { return true; }
    void RowInPlace(std::int32_t, const std::uint8_t*) override { Count(); }

private:
    void Count() {
        if (++rows == failAtRow_) throw std::runtime_error("sink gives up");
    }
    int failAtRow_;
    std::vector<std::uint8_t> row_;
};

std::vector<std::uint8_t> GreyFile(std::int32_t w, std::int32_t h) {
    std::vector<std::array<std::uint8_t, 3>> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = {static_cast<std::uint8_t>(i), 7, 9};
    return veltrane::test::Bmp24(w, h, pixels);
}

TEST(BmpReadAhead, FailuresComeThroughAndReadsNeverOverlap) {
    const auto file = GreyFile(40, 60);  // 7254 bytes: over a hundred pieces of 64
    struct Case {
        const char* name;
        std::uint64_t failAt;  // the first byte a read may not reach
        int sinkFailsAtRow;    // 0: never
        const char* failure;   // "" when the decode succeeds
    };
    const Case cases[] = {
        {"whole file", UINT64_MAX, 0, ""},
        {"read fails in the pixels", 3000, 0, "Stream read error"},
        {"read fails at the last byte", 7253, 0, "Stream read error"},
        {"sink fails while a piece is read ahead", UINT64_MAX, 20, "sink gives up"},
    };
    for (const Case& c : cases) {
        for (const std::size_t buffer : {std::size_t{64}, std::size_t{1000}})
        for (const bool ahead : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer) + (ahead ? "" : ", no read-ahead"));
            FailingSource source(file, c.failAt);
            CountingSink sink(c.sinkFailsAtRow);
            veltrane::BmpLimits limits;
            limits.readBuffer = buffer;
            limits.readAhead = ahead;
            std::string failure;
            try {
                veltrane::DecodeBmp(source, sink, limits);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            EXPECT_EQ(failure, c.failure);
            if (!*c.failure) {
                EXPECT_EQ(sink.rows, 60);
            }
            EXPECT_FALSE(source.Overlapped());
            if (!ahead) {
                EXPECT_FALSE(source.ReadElsewhere()) << "read ahead though told not to";
            }
        }
    }
}

}  // namespace
