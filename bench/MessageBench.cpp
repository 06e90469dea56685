// Message figures: flattening a large data field against a plain memcpy of
// the same bytes, lookup by name in small and large messages, and the cost of
// building a message with many fields.
#include <Message.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kDataSize = 1 << 20;

void BM_Memcpy1MiB(benchmark::State& state)
{
	std::vector<char> source(kDataSize, 'x');
	std::vector<char> target(kDataSize);
	for (auto _ : state) {
		std::memcpy(target.data(), source.data(), kDataSize);
		benchmark::DoNotOptimize(target.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_Memcpy1MiB);

void BM_FlattenUnflatten1MiB(benchmark::State& state)
{
	std::vector<char> data(kDataSize, 'x');
	BMessage message(FourCC('d', 'a', 't', 'a'));
	message.AddData("data", B_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
	std::vector<char> buffer(static_cast<size_t>(message.FlattenedSize()));
	BMessage read;
	for (auto _ : state) {
		if (message.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size())) != B_OK
		    || read.Unflatten(buffer.data(), static_cast<ssize_t>(buffer.size())) != B_OK) {
			state.SkipWithError("round trip failed");
			break;
		}
		benchmark::DoNotOptimize(read);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_FlattenUnflatten1MiB);

std::vector<std::string> FieldNames(int64_t count)
{
	std::vector<std::string> names;
	for (int64_t i = 0; i < count; i++)
		names.push_back("field" + std::to_string(i));
	return names;
}

// Looks every field up in turn, so the large message's lookups touch all of
// its fields rather than one hot entry.
void BM_FindInt32(benchmark::State& state)
{
	std::vector<std::string> names = FieldNames(state.range(0));
	BMessage message;
	for (size_t i = 0; i < names.size(); i++)
		message.AddInt32(names[i].c_str(), static_cast<int32>(i));
	size_t next = 0;
	for (auto _ : state) {
		int32 value = 0;
		benchmark::DoNotOptimize(message.FindInt32(names[next].c_str(), &value));
		benchmark::DoNotOptimize(value);
		if (++next == names.size())
			next = 0;
	}
}
BENCHMARK(BM_FindInt32)->Arg(10)->Arg(1000);

void BM_AddInt32Fields(benchmark::State& state)
{
	std::vector<std::string> names = FieldNames(state.range(0));
	for (auto _ : state) {
		BMessage message;
		for (size_t i = 0; i < names.size(); i++)
			message.AddInt32(names[i].c_str(), static_cast<int32>(i));
		benchmark::DoNotOptimize(message);
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddInt32Fields)
    ->RangeMultiplier(10)
    ->Range(10000, 4000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
