// The one fuzz harness: hands the input to the decoder named by the build
// (TP_FUZZ_HEADER declares it, TP_FUZZ_CALL is the function). A decoder
// passes the fuzzer when it neither crashes, nor hangs, nor trips a
// sanitizer, whatever it answers; the replayer of the regressions also
// checks what it answers (fuzzOutcome).

#include TP_FUZZ_HEADER
#include "fuzz/outcome.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

std::string fuzzOutcome(const std::uint8_t* data, std::size_t size)
{
    return fuzz::outcomeOf(TP_FUZZ_CALL(std::span<const std::uint8_t>(data, size)));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)TP_FUZZ_CALL(std::span<const std::uint8_t>(data, size));
    return 0;
}
