// Decode throughput of every method over three corpora at two sizes, in MB/s
// of expanded output: start_decoder once, then decode_bytes in chunks of
// 512, as fork extraction drives them (no CRC, no output write).
//
// Two sources for the stored bytes:
//   host   - the archive written once to a temporary file and read through
//            PosixPlatform: the real requests on a warm page cache;
//   memory - the archive in a MemoryPlatform: the decoder alone.
//
// And the fork CRC-16 by each of its forms (crc/...), over 32 MB of the
// binary corpus in chunks of 512, as extraction feeds it.
//
//   quillow_bench [--benchmark_filter=REGEX] [any Google Benchmark flag]
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>

#include "archive/crc16.h"
#include "corpora.h"
#include "decoders/decoder.h"
#include "platform/posix/posix_platform.h"
#include "runtime/dos_file.h"
#include "support/memory_platform.h"

namespace quillow::bench {

namespace {

constexpr std::uint16_t CHUNK = 512;

enum class Source { host, memory };

// One archive per corpus, size and method, built on first use (encoding
// 32 MB takes seconds) and kept both as a file and in memory.
struct Prepared {
    Bytes content;
    ForkArchive fork;
    std::string file_name;  // in the temporary directory
};

std::string temp_directory() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillow-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return path;
}

const Prepared& prepared(Corpus corpus, std::size_t size, std::uint8_t method) {
    static std::map<std::tuple<int, std::size_t, int>, std::unique_ptr<Prepared>> cache;
    static std::map<std::pair<int, std::size_t>, Bytes> corpora;
    auto& slot = cache[{static_cast<int>(corpus), size, method}];
    if (!slot) {
        auto& content = corpora[{static_cast<int>(corpus), size}];
        if (content.empty()) content = make_corpus(corpus, size);
        slot = std::make_unique<Prepared>();
        slot->content = content;
        slot->fork = make_fork_archive(method, content);
        slot->file_name = std::string(corpus_name(corpus)) + std::to_string(size) + "M" + std::to_string(method) + ".SIT";
        if (!write_file(temp_directory() + "/" + slot->file_name, slot->fork.archive)) std::abort();
    }
    return *slot;
}

// Opens the prepared archive through the platform; the file of the host
// source is read once beforehand, so the page cache is warm.
struct Opened {
    std::unique_ptr<PosixPlatform> host;
    std::unique_ptr<test::MemoryPlatform> memory;
    Platform* os = nullptr;  // the one of the two that is there
    Handle handle = -1;
};

Opened open_archive(Source source, const Prepared& p) {
    Opened opened;
    if (source == Source::host) {
        opened.host = std::make_unique<PosixPlatform>(temp_directory().c_str());
        opened.os = opened.host.get();
    } else {
        opened.memory = std::make_unique<test::MemoryPlatform>();
        opened.memory->add_file(p.file_name, p.fork.archive);
        opened.os = opened.memory.get();
    }
    const std::string path = "C:\\" + p.file_name;
    opened.handle = dos_open_read(*opened.os, reinterpret_cast<const std::uint8_t*>(path.c_str())).value;
    return opened;
}

// One whole fork; false on a failure or when out differs from content
// (out is checked only when given).
bool decode_fork(DecoderState& state, Opened& a, const Prepared& p, std::uint8_t method, Bytes* out) {
    if (!dos_seek(*a.os, a.handle, p.fork.fork_offset).ok) return false;
    if (!start_decoder(state, *a.os, a.handle, method, false).ok) return false;
    std::array<std::uint8_t, CHUNK> chunk;
    std::size_t remaining = p.content.size();
    while (remaining != 0) {
        const auto n = static_cast<std::uint16_t>(remaining < CHUNK ? remaining : CHUNK);
        if (!decode_bytes(state, method, chunk.data(), n).ok) return false;
        if (out != nullptr) out->insert(out->end(), chunk.begin(), chunk.begin() + n);
        benchmark::DoNotOptimize(chunk.data());
        remaining -= n;
    }
    return true;
}

void bm_decode(benchmark::State& bench, Corpus corpus, std::size_t size, std::uint8_t method, Source source) {
    const Prepared& p = prepared(corpus, size, method);
    if (p.content.size() != size) {
        bench.SkipWithError("corpus files missing");
        return;
    }
    static DecoderState state;  // about 330 KB of tables, static as in the program
    Opened a = open_archive(source, p);
    if (a.handle < 0) {
        bench.SkipWithError("cannot open the archive");
        return;
    }
    Bytes check;
    check.reserve(size);
    if (!decode_fork(state, a, p, method, &check) || check != p.content) {
        bench.SkipWithError("decoded bytes differ from the corpus");
        return;
    }
    for (auto _ : bench) {
        if (!decode_fork(state, a, p, method, nullptr)) {
            bench.SkipWithError("decode failed");
            break;
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(size));
    bench.counters["ratio"] = static_cast<double>(p.fork.stored_size) / static_cast<double>(size);
    (void)a.os->close(a.handle);
}

using Crc16Function = std::uint16_t (*)(std::uint16_t, const std::uint8_t*, std::uint32_t);

void bm_crc16(benchmark::State& bench, Crc16Function form) {
    static const Bytes content = make_corpus(Corpus::binary, std::size_t{32} << 20);
    if (content.empty()) {
        bench.SkipWithError("corpus files missing");
        return;
    }
    const std::uint16_t expected = crc16_update_bytewise(0, content.data(), static_cast<std::uint32_t>(content.size()));
    for (auto _ : bench) {
        std::uint16_t crc = 0;
        for (std::size_t at = 0; at < content.size(); at += CHUNK) {
            const auto n = static_cast<std::uint32_t>(content.size() - at < CHUNK ? content.size() - at : CHUNK);
            crc = form(crc, content.data() + at, n);
        }
        benchmark::DoNotOptimize(crc);
        if (crc != expected) {
            bench.SkipWithError("the CRC differs from the byte-at-a-time form's");
            break;
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(content.size()));
}

void register_all() {
    benchmark::RegisterBenchmark("crc/bytewise", bm_crc16, crc16_update_bytewise)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("crc/sliced", bm_crc16, crc16_update_sliced)->Unit(benchmark::kMillisecond);
    if (crc16_form_available(Crc16Form::clmul128))
        benchmark::RegisterBenchmark("crc/clmul128", bm_crc16, [](std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
            return crc16_update_in(Crc16Form::clmul128, crc, bytes, count);
        })->Unit(benchmark::kMillisecond);
    if (crc16_form_available(Crc16Form::clmul256))
        benchmark::RegisterBenchmark("crc/clmul256", bm_crc16, [](std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
            return crc16_update_in(Crc16Form::clmul256, crc, bytes, count);
        })->Unit(benchmark::kMillisecond);
    if (crc16_form_available(Crc16Form::clmul512))
        benchmark::RegisterBenchmark("crc/clmul512", bm_crc16, [](std::uint16_t crc, const std::uint8_t* bytes, std::uint32_t count) {
            return crc16_update_in(Crc16Form::clmul512, crc, bytes, count);
        })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("crc/update", bm_crc16, crc16_update)->Unit(benchmark::kMillisecond);
    const char* method_names[] = {"stored", "rle90", "lzw", "huffman"};
    for (const std::size_t size : {std::size_t{64} << 10, std::size_t{32} << 20})
        for (const Source source : {Source::host, Source::memory})
            for (const Corpus corpus : {Corpus::text, Corpus::binary, Corpus::random})
                for (std::uint8_t method = 0; method < 4; ++method) {
                    const std::string name = std::string("decode/") + method_names[method] + "/" + corpus_name(corpus) +
                                             "/" + (size < (1u << 20) ? "64K" : "32M") + "/" +
                                             (source == Source::host ? "host" : "memory");
                    auto* b = benchmark::RegisterBenchmark(name.c_str(), bm_decode, corpus, size, method, source);
                    b->Unit(benchmark::kMillisecond);
                    if (size >= (1u << 20)) b->MinTime(1.0);
                }
}

}  // namespace

}  // namespace quillow::bench

int main(int argc, char** argv) {
    quillow::bench::register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(quillow::bench::temp_directory());
    return 0;
}
