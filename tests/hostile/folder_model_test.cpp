// The editor's file commands against a model of a DOS folder: random
// sequences of Load and Replace, Save To, Backup, Load Backup, Delete and
// "Write Eprom Programmer File", each a run of the whole editor on the
// in-memory console, in a folder that holds random case variants of the
// names involved, some of them too short to be of their kind (a notes file
// named like a configuration, an image of a few bytes). The model keeps the
// folder's entries and finds a name the way a DOS folder does (letter case
// ignored; of several spellings the exact one, otherwise the first in the
// listing's order of those that are files of the name's kind: all the names
// here are configurations, backups or images, 4096 bytes); an entry the user
// picked from a list is that entry exactly; after every command the
// real folder must equal it byte for byte: the file the command names changed,
// and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scan_codes.h"
#include "quorvex/screens/startup.h"
#include "support/console_fixture.h"
#include "support/memory_backend.h"
#include "support/program_state.h"
#include "support/reference_eprom.h"
#include "text_box/text_box.h"

using namespace qv;

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The model: entries by their spelling on disk.
struct DosFolder {
    std::map<std::string, std::string> files;

    // The listing's order: without case, then byte by byte.
    static bool before(const std::string& a, const std::string& b)
    {
        const std::string ua = upper(a), ub = upper(b);
        return ua != ub ? ua < ub : a < b;
    }
    // The entry a name means, or "" when none.
    std::string find(const std::string& name) const
    {
        if (files.count(name))
            return name;
        std::string best;
        for (const auto& [n, content] : files)
            if (upper(n) == upper(name) && content.size() == 4096 &&
                (best.empty() || before(n, best)))
                best = n;
        return best;
    }
    // Writes content under name: into the entry it means, else a new one.
    void write(const std::string& name, const std::string& content)
    {
        const std::string found = find(name);
        files[found.empty() ? name : found] = content;
    }
    // The editor's list of configurations (".CFG") or backups (".BAK").
    std::vector<std::string> list(const char* extension) const
    {
        std::vector<std::string> names;
        for (const auto& [n, content] : files) {
            const size_t dot = n.find('.');
            if (dot != std::string::npos && upper(n.substr(dot + 1)) == extension &&
                content.size() == 4096 && n.size() <= 12)
                names.push_back(n);
        }
        std::sort(names.begin(), names.end(), before);
        return names;
    }
};

std::map<std::string, std::string> real_folder()
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(".")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files[e.path().filename().string()] = s.str();
    }
    return files;
}

// A configuration file of random codes 0..7.
std::string random_config(std::mt19937& rng)
{
    std::string bytes(4096, '\0');
    for (size_t i = 0; i < bytes.size(); i += 2)
        bytes[i] = static_cast<char>(rng() % 8);
    return bytes;
}

// The one edit the commands make: mode 0, line 0, port 0 set to code.
std::string edited(std::string config, int code)
{
    config[0] = static_cast<char>(code);
    config[1] = 0;
    return config;
}

class FolderModel : public ::testing::TestWithParam<unsigned> {
protected:
    // One run of the editor with these keys (one burst each).
    void run(const std::vector<ScriptKey>& keys)
    {
        MemoryBackend rec;
        rec.install();
        reset_program_state();
        for (const ScriptKey& k : keys)
            rec.burst({k});
        bool ran_out = false;
        rec.on_exhausted([&] { ran_out = true; });
        MAIN();
        text_box_reset();
        rec.uninstall();
        ASSERT_FALSE(ran_out);
    }
    TempDir dir;
};

std::vector<ScriptKey> chars(const std::string& s)
{
    std::vector<ScriptKey> keys;
    for (char c : s)
        keys.push_back(ScriptKey::ch(static_cast<uint8_t>(c)));
    return keys;
}

void append(std::vector<ScriptKey>& keys, const std::vector<ScriptKey>& more)
{
    keys.insert(keys.end(), more.begin(), more.end());
}

// Picks entry i of a list: Down i times, Enter.
std::vector<ScriptKey> pick(size_t i)
{
    std::vector<ScriptKey> keys(i, ScriptKey::ext(qv::scan::down));
    keys.push_back(ScriptKey::ch('\r'));
    return keys;
}

TEST_P(FolderModel, EveryCommandChangesOnlyTheFileItNames)
{
    std::mt19937 rng(GetParam());
    DosFolder model;
    // A folder with random spellings of a few names.
    for (const char* base : {"REP1", "REP2", "AB"})
        for (const char* ext : {"CFG", "BAK", "PR1", "PR2"})
            for (int form = 0; form < 3; ++form) {
                if (rng() % 3 != 0)
                    continue;
                std::string n = std::string(base) + "." + ext;
                if (form == 1)
                    for (char& c : n)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (form == 2)
                    n = std::string(1, base[0]) +
                        static_cast<char>(std::tolower(static_cast<unsigned char>(base[1]))) +
                        (n.c_str() + 2);
                const bool image = std::string(ext) == "PR1" || std::string(ext) == "PR2";
                std::string content = image ? "old image " + n : random_config(rng);
                if (image && rng() % 2 == 0)
                    content.resize(4096, '.'); // an image of its full size
                if (!image && rng() % 4 == 0)
                    content = std::string(360, 'n'); // notes, no configuration
                model.files[n] = content;
            }
    if (model.list("CFG").empty())
        model.files["REP1.CFG"] = random_config(rng);
    for (const auto& [n, content] : model.files)
        std::ofstream(n, std::ios::binary) << content;
    ASSERT_EQ(real_folder(), model.files);

    for (int step = 0; step < 25; ++step) {
        const std::vector<std::string> configs = model.list("CFG");
        const std::vector<std::string> backups = model.list("BAK");
        const int command = static_cast<int>(rng() % 6);
        const int code = static_cast<int>(rng() % 4);
        std::vector<ScriptKey> keys = chars("x");
        std::string what;
        const auto load_and_edit = [&](const std::vector<std::string>& from, const char* key) {
            const size_t i = rng() % from.size();
            append(keys, chars(key));
            append(keys, pick(i));
            append(keys, chars("EE0"));
            append(keys, chars(std::to_string(code)));
            append(keys, chars("\x1b\x1b\x1b"));
            return from[i];
        };
        if (command == 0 && !configs.empty()) { // Load, Replace
            const std::string name = load_and_edit(configs, "L");
            append(keys, chars("SR"));
            model.files[name] = edited(model.files[name], code);
            what = "replace " + name;
        } else if (command == 1 && !configs.empty()) { // Load, Save To
            const std::string name = load_and_edit(configs, "L");
            static const char* const typed[] = {"rep1", "REP2", "ab", "NEW"};
            const std::string word = typed[rng() % 4];
            append(keys, chars("SS" + word + "\r"));
            const std::string target = upper(word) + ".CFG";
            if (!model.find(target).empty())
                append(keys, chars("y")); // "already exists": replace it
            model.write(target, edited(model.files[name], code));
            what = "save " + name + " to " + word;
        } else if (command == 2 && !configs.empty()) { // Load, Backup
            const std::string name = load_and_edit(configs, "L");
            append(keys, chars("SB"));
            // The backup is the name and ".BAK", or the backup in another
            // letter case that this name resolves to.
            const std::string stem = name.substr(0, name.find('.'));
            model.write(stem + ".BAK", model.files[name]);
            model.files[name] = edited(model.files[name], code);
            what = "backup " + name;
        } else if (command == 3 && !backups.empty()) { // Load Backup, Replace
            const std::string name = load_and_edit(backups, "B");
            append(keys, chars("SRk")); // k: past the warning about the extension
            model.files[name] = edited(model.files[name], code);
            what = "replace backup " + name;
        } else if (command == 4 && !(configs.empty() && backups.empty())) { // Delete
            std::vector<std::string> both = backups;
            both.insert(both.end(), configs.begin(), configs.end());
            const size_t i = rng() % both.size();
            append(keys, chars("D"));
            append(keys, pick(i));
            append(keys, chars("y"));
            model.files.erase(both[i]);
            what = "delete " + both[i];
        } else if (command == 5 && !configs.empty()) { // Load, Write Eprom Programmer File
            const size_t i = rng() % configs.size();
            append(keys, chars("L"));
            append(keys, pick(i));
            append(keys, chars("SW"));
            const std::string& name = configs[i];
            std::string stem = name.substr(0, 8);
            stem = stem.substr(0, stem.find('.'));
            const int16_t ptt[4] = {0, 0, 0, 0};
            const qvref::EpromPair images = qvref::eprom_images(model.files[name], ptt);
            model.write(stem + ".PR1", images.first);
            model.write(stem + ".PR2", images.second);
            what = "EPROM files of " + name;
        } else {
            continue;
        }
        append(keys, chars("XE"));
        SCOPED_TRACE(std::to_string(step) + ": " + what);
        if (std::getenv("QV_MODEL_TRACE"))
            std::fprintf(stderr, "%d: %s\n", step, what.c_str());
        run(keys);
        ASSERT_EQ(real_folder(), model.files);
    }
}

std::string seed_name(const ::testing::TestParamInfo<unsigned>& info)
{
    return "seed_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FolderModel, ::testing::Range(1u, 25u), seed_name);

} // namespace
