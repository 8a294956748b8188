// The user's files that --install-integration reads and rewrites, at ten times a baseline
// size: a mimeapps.list of many lines pinned and unpinned, and a uca.xml of many actions
// merged and taken out again. Each must grow linearly with the file.
#include <string>

#include "DefaultPins.h"
#include "Growth.h"
#include "ThunarActions.h"

namespace {

using namespace integration;

void PinsInALongList(benchmark::State& state)
{
    std::string list = "[Added Associations]\n";
    for (int64_t i = 0; i < state.range(0); i++)
        list += "application/x-bench-" + std::to_string(i) + "=player.desktop;\n";
    list += "[Default Applications]\ntext/plain=editor.desktop\n";
    const Pins pins{{{"audio/mpeg", "player.desktop"}, {"inode/directory", "files.desktop"}}, false, false};
    for (auto _ : state) {
        bool addedGroup = false;
        const std::string pinned = with_pins(list, pins.lines, &addedGroup);
        benchmark::DoNotOptimize(without_pins(pinned, pins));
    }
}

void ActionsInALongFile(benchmark::State& state)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
    for (int64_t i = 0; i < state.range(0); i++)
        text += "<action>\n\t<name>Action " + std::to_string(i) + "</name>\n\t<unique-id>" + std::to_string(i)
            + "</unique-id>\n\t<command>true %F</command>\n</action>\n";
    text += "</actions>\n";
    for (auto _ : state) {
        UcaFile file, with;
        std::string reason;
        read_uca(text, &file, &reason);
        read_uca(merged(file, thunar_action("/usr/bin/tunestrand")), &with, &reason);
        benchmark::DoNotOptimize(merged(with, std::string()));
    }
}

} // namespace

void register_integration_benchmarks()
{
    register_growth("IntegrationPinsInALongList", PinsInALongList, Growth::Linear, Caches::Warm, 8000, 80000);
    register_growth("IntegrationActionsInALongFile", ActionsInALongFile, Growth::Linear, Caches::Warm, 2000, 20000);
}
