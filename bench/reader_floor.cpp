// The least that any summary of results files must do, as the yardstick of the reader's own
// cost: read each file whole, split it into lines, take each worker line's host and figure
// ("Thread:N @HOST It was: X ..."), parse the figure with std::from_chars, keep the figures per
// workload and host, and at the end take the median of each. No checks, no facts, no output but
// one line of totals. Compare with `cluster-membench-results summary` on the same files:
//   /usr/bin/time -f '%U+%S s %M KiB' build/bench/membench_reader_floor runs/*
//   /usr/bin/time -f '%U+%S s %M KiB' build/cluster-membench-results summary runs
//
// Usage: membench_reader_floor FILE...

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSection = "Multi-Thread Enabled:";
constexpr std::string_view kThread = "Thread:";
constexpr std::string_view kRate = " It was: ";

using Figures = std::map<std::string, std::vector<double>, std::less<>>;

void readFile(const char* path, std::vector<Figures>& byWorkload) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string_view rest(text);
    int workload = -1;
    // Ranks of a host stand together: the host of the line before is looked up once.
    std::string_view lastHost;
    std::vector<double>* lastFigures = nullptr;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.rfind(kSection, 0) == 0) {
            ++workload;
            if (static_cast<std::size_t>(workload) >= byWorkload.size()) byWorkload.resize(workload + 1);
            lastFigures = nullptr;
            continue;
        }
        if (workload < 0 || line.rfind(kThread, 0) != 0) continue;
        const std::size_t at = line.find(" @");
        const std::size_t rate = line.find(kRate);
        if (at == std::string_view::npos || rate == std::string_view::npos || rate < at) continue;
        const std::string_view host = line.substr(at + 2, rate - at - 2);
        const char* first = line.data() + rate + kRate.size();
        double figure = 0;
        if (std::from_chars(first, line.data() + line.size(), figure).ec != std::errc()) continue;
        if (lastFigures == nullptr || host != lastHost) {
            Figures& figures = byWorkload[static_cast<std::size_t>(workload)];
            auto found = figures.find(host);
            if (found == figures.end()) found = figures.emplace(std::string(host), std::vector<double>()).first;
            lastHost = host;
            lastFigures = &found->second;
        }
        lastFigures->push_back(figure);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Figures> byWorkload;
    for (int index = 1; index < argc; ++index) readFile(argv[index], byWorkload);
    std::size_t groups = 0;
    double sum = 0;
    for (Figures& figures : byWorkload) {
        for (auto& [host, values] : figures) {
            auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            sum += *middle;
            ++groups;
        }
    }
    std::printf("%d files, %zu groups of workload and host, medians adding up to %g\n", argc - 1, groups, sum);
    return 0;
}
