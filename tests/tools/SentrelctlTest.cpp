// Runs the built sentrelctl on stores in a temporary folder.

#include "alerts/AlertKinds.h"
#include "alerts/EmailAlert.h"
#include "alerts/MessageAlert.h"
#include "alerts/PushAlert.h"
#include "alerts/SoundAlert.h"
#include "model/SentrelDoc.h"
#include "tests/model/StoreBytes.h"
#include "tests/support/Programs.h"
#include "watches/DateTimeWatch.h"
#include "watches/FileWatch.h"
#include "watches/POPWatch.h"
#include "watches/WatchKinds.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace sentrel {
namespace {

using namespace test;
using Json = nlohmann::ordered_json;

using Result = ProgramResult;

class SentrelctlTest : public ::testing::Test {
protected:
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), SENTRELCTL_PATH);
        return RunProgram(args);
    }

    std::string Store(const std::string& name, const std::string& bytes) {
        const std::string path = dir.File(name);
        WriteFile(path, bytes);
        return path;
    }

    TempDir dir;
};

// A store as another program would write it: Windows-1252 and wide text, a date-time, a
// time stamp before 1970, and an activation that uses the second alert and watch.
std::string SampleStore() {
    return Hex("01000000") + Hex("0200") + NewClass("CMessageAlert") + Str("Caf\xE9 \x80\x81") +
           NewClass("CRunProgramAlert") + Hex("FF FEFF 02 A900 3D04") + Str("-v") +
           Str("/bin/\xC3\xA9") + Hex("0200") + NewClass("CDateTimeWatch") + Str("D") +
           DateTime(0, 0.5) + Int(1) + Int(0) + DateTime(2, 0) + DateTime(0, 0) + Str("D") +
           Int(0) + Int(1) + Int(0) + Int(0) + Int(0) + Int(0) + Int(0) + Str("m") +
           DateTime(0, 46363.5) + NewClass("CFileWatch") + Str("F") + Str("") + Str("") +
           Str("/f") + Str("") + Int(0) + Int(1) + Str("") + Int(-2) + Hex("0100") +
           NewClass("CActivation") + Hex("0200 0400 0200 0100 0800") + Int(0) + Int(1) +
           Str("act") + Int(1) + Str("") + Str("spam") + Str("07/12/2026") + Str("5:00p") +
           Str("5") + Str("9:00a") + Str("09:00:00") + Int(0);
}

// A store whose one activation holds an alert that is in no list of the document.
std::string UnlistedStore() {
    return kNoTrace + kEmptyList + Hex("0100") + NewClass("CWatch") + Str("w") + Hex("0100") +
           NewClass("CActivation") + Hex("0100") + NewClass("CSoundAlert") + Str("hidden") +
           Str("/x.wav") + Hex("0100 0200") + Hex("00000000 00000000") + Str("a") +
           Hex("01000000 00 00 00 00 00 00 00 00000000");
}

// Values a dump must carry exactly: text in both encodings with controls, quotes and a
// character beyond 16 bits, a long text, the limits of the numbers, day numbers that are
// not finite or are -0, records only activations hold, one of them in both, and the push
// alert, the kind a later version added.
std::string EdgeStore() {
    RegisterWatchKinds();
    RegisterAlertKinds();
    CSentrelDoc doc;
    auto text = std::make_unique<CMessageAlert>();
    text->name = "\xC3\xA9\xE9 \xC2\x81\x81 \x01\"\\/\t\r\n\b\f\x7F \xF0\x9F\x98\x80 \\u00e9";
    auto mail = std::make_unique<CEmailAlert>();
    mail->name = std::string(300, 'x');
    mail->port = std::numeric_limits<std::int32_t>::min();
    mail->multipleMessages = -1;
    auto push = std::make_unique<CPushAlert>();
    push->name = "Phone";
    push->url = "ntfys://walter:p%40ss@ntfy.example.org/alerts?priority=5";
    push->title = "Caf\xE9 \xC3\xA9";
    auto pop = std::make_unique<CPOPWatch>();
    pop->maxSizeKb = std::numeric_limits<std::uint32_t>::max();
    pop->popPassword = "\x80\x9F\xFF";
    auto moments = std::make_unique<CDateTimeWatch>();
    moments->dailyTime =
        CDateTime(static_cast<CDateTime::Status>(7), std::bit_cast<double>(0x7FF8000000000123ull));
    moments->onceDate = CDateTime(CDateTime::Valid, -0.0);
    moments->onceTime = CDateTime(CDateTime::Valid, -std::numeric_limits<double>::infinity());
    moments->lastCheck = CDateTime(CDateTime::Valid, 1e300 / 3);
    auto file = std::make_unique<CFileWatch>();
    file->lastModified = std::numeric_limits<std::int32_t>::min();
    CSoundAlert shared;
    shared.name = "shared";
    CWatch hidden;
    auto first = std::make_unique<CActivation>();
    first->alerts = {text.get(), &shared};
    first->watch = {&hidden};
    auto second = std::make_unique<CActivation>();
    second->alerts = {&shared};
    second->watch = {pop.get()};
    doc.alerts.push_back(std::move(text));
    doc.alerts.push_back(std::move(mail));
    doc.alerts.push_back(std::move(push));
    doc.watches.push_back(std::move(pop));
    doc.watches.push_back(std::move(moments));
    doc.watches.push_back(std::move(file));
    doc.activations.push_back(std::move(first));
    doc.activations.push_back(std::move(second));
    return doc.Encode();
}

TEST_F(SentrelctlTest, DumpPrintsTheStoreAsJson) {
    const Result r = Run({"dump", Store("s.bin", SampleStore())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json j = Json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& item : j.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"trace", "alerts", "watches", "activations"}));
    EXPECT_EQ(j["trace"], true);

    EXPECT_EQ(j["alerts"][0], Json::parse(R"({"class":"CMessageAlert","name":"Café €\u0081"})"));
    EXPECT_EQ(j["alerts"][1], Json::parse(R"({"class":"CRunProgramAlert","name":"\u00a9\u043d",
                                             "arguments":"-v","program":"/bin/é"})"));
    const Json& d = j["watches"][0];
    EXPECT_EQ(d["class"], "CDateTimeWatch");
    EXPECT_EQ(d["dailyTime"], Json::parse(R"({"status":0,"day":0.5})"));
    EXPECT_EQ(d["onceDate"], Json::parse(R"({"status":2,"day":0.0})"));
    EXPECT_EQ(d["lastCheck"], Json::parse(R"({"status":0,"day":46363.5})"));
    EXPECT_EQ(d["dailyOn"], true);
    EXPECT_EQ(d["onMonday"], true);
    EXPECT_EQ(d["onFriday"], false);
    EXPECT_EQ(j["watches"][1]["lastModified"], -2);
    EXPECT_EQ(j["watches"][1]["watchMode"], 1);

    EXPECT_EQ(j["activations"][0], Json::parse(R"({
        "class": "CActivation", "name": "act", "alerts": [1, 0], "watch": [1],
        "containsFilterOn": false, "excludesFilterOn": true, "enabled": true,
        "containsWords": "", "excludesWords": "spam", "nextDate": "07/12/2026",
        "endTime": "5:00p", "interval": "5", "startTime": "9:00a", "nextTime": "09:00:00",
        "windowOn": false})"));

    // An alert that the store holds only inside an activation is shown in its place.
    const Result u = Run({"dump", Store("u.bin", UnlistedStore())});
    ASSERT_EQ(u.exitCode, 0) << u.err;
    EXPECT_EQ(Json::parse(u.out)["activations"][0]["alerts"],
              Json::parse(R"([{"class":"CSoundAlert","name":"hidden","soundFile":"/x.wav"}])"));
}

TEST_F(SentrelctlTest, CheckAndResave) {
    const std::string store = Store("s.bin", SampleStore());
    Result r = Run({"check", store});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2 alerts, 2 watches, 1 activation, trace on\n");

    // Resaving writes the program's bytes: narrow where the store had wide text.
    const std::string copy = dir.File("copy.bin");
    r = Run({"resave", store, copy});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string again = dir.File("again.bin");
    EXPECT_EQ(Run({"resave", copy, again}).exitCode, 0);
    EXPECT_EQ(ReadFile(again), ReadFile(copy));
    EXPECT_EQ(Run({"dump", copy}).out, Run({"dump", store}).out);

    // A store cut short: the error as the program words it, what was read, exit 1; resave
    // writes what was read.
    const std::string cut = SampleStore().substr(0, 60);
    r = Run({"check", Store("cut.bin", cut)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("damaged at byte"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "read before the error: 1 alert, 0 watches, 0 activations\n");
    r = Run({"resave", dir.File("cut.bin"), dir.File("partial.bin")});
    EXPECT_EQ(r.exitCode, 1);
    r = Run({"check", dir.File("partial.bin")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 alert, 0 watches, 0 activations, trace on\n");

    r = Run({"resave", store, dir.File("no/such/folder/out.bin")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unable to create Sentrel.bin"), std::string::npos) << r.err;
}

TEST_F(SentrelctlTest, LargeList) {
    RegisterWatchKinds();
    RegisterAlertKinds();
    CSentrelDoc doc;
    for (int i = 0; i < 70000; ++i) {
        doc.alerts.push_back(std::make_unique<CMessageAlert>());
    }
    const std::string store = Store("big.bin", doc.Encode());
    const Result r = Run({"check", store});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "70000 alerts, 0 watches, 0 activations, trace off\n");
    const std::string dump = Run({"dump", store}).out;
    std::size_t records = 0;
    for (auto at = dump.find("\"CMessageAlert\""); at != std::string::npos;
         at = dump.find("\"CMessageAlert\"", at + 1)) {
        ++records;
    }
    EXPECT_EQ(records, 70000u);
}

TEST_F(SentrelctlTest, BadArgumentsGiveUsageAndExitTwo) {
    const std::string store = Store("s.bin", SampleStore());
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", store},
        {"dump"},
        {"check", store, store},
        {"resave", store},
        {"dump", dir.File("missing.bin")},
        {"resave", dir.File("missing.bin"), dir.File("out.bin")},
    };
    for (const auto& args : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("sentrelctl: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::ifstream(dir.File("out.bin")).good());
}

// A store that is there but cannot be read, or that is damaged, is never written to;
// every command says why and exits 1. A pipe in its place must not block.
TEST_F(SentrelctlTest, UnreadableOrDamagedStoreStaysAsItIs) {
    const std::string folder = dir.File("folder.bin");
    const std::string pipe = dir.File("pipe.bin");
    const std::string damaged = Store("cut.bin", SampleStore().substr(0, 60));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string store;
        const char* says;
    } stores[] = {
        {folder, "Sentrel.bin cannot be read: Is a directory"},
        {pipe, "Sentrel.bin cannot be read: not a regular file"},
        {damaged, "damaged at byte"},
    };
    for (const auto& s : stores) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"check", s.store},
                 {"dump", s.store},
                 {"run", s.store, "--seconds", "0"},
                 {"check-watch", s.store, "D"},
                 {"send-alert", s.store, "Caf\xE9 \x80\x81", "x"},
                 {"resave", s.store, s.store + ".out"},
             }) {
            std::vector<std::string> command{"timeout", "10", SENTRELCTL_PATH};
            command.insert(command.end(), args.begin(), args.end());
            const Result r = RunProgram(command);
            EXPECT_EQ(r.exitCode, 1) << testing::PrintToString(args) << r.err;
            EXPECT_NE(r.err.find(s.says), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(std::ifstream(folder + ".out").good());
    EXPECT_FALSE(std::ifstream(pipe + ".out").good());
    struct stat st {};
    EXPECT_TRUE(stat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(ReadFile(damaged), SampleStore().substr(0, 60));
    EXPECT_FALSE(std::ifstream(damaged + ".damaged").good()); // nothing saved over it
}

// Whatever the store, its dump imports to the very bytes the program saves it as.
TEST_F(SentrelctlTest, ImportGivesBackTheStoreItsDumpCameFrom) {
    std::vector<std::string> stores = {Store("sample.bin", SampleStore()),
                                       Store("unlisted.bin", UnlistedStore()),
                                       Store("edge.bin", EdgeStore())};
    for (const char* folder : {"/examples", "/tests/fuzz/corpus"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(SENTREL_SOURCE_DIR) + folder)) {
            stores.push_back(entry.path());
        }
    }
    for (const std::string& store : stores) {
        const std::string imported = store + ".imported";
        const std::string resaved = store + ".resaved";
        const Result r = RunProgram({"sh", "-c",
                                     std::string(SENTRELCTL_PATH) + " dump '" + store + "' | " +
                                         SENTRELCTL_PATH + " import - '" + imported + "'"});
        ASSERT_EQ(r.exitCode, 0) << store << r.err;
        ASSERT_EQ(Run({"resave", store, resaved}).exitCode, 0) << store;
        EXPECT_EQ(ReadFile(imported), ReadFile(resaved)) << store;
        std::filesystem::remove(imported);
        std::filesystem::remove(resaved);
    }
}

// A mistake in the JSON is named by its path, exits 2 and writes nothing.
TEST_F(SentrelctlTest, ImportRefusesMistakesAndWritesNothing) {
    const std::string exampleDump =
        Run({"dump", std::string(SENTREL_SOURCE_DIR) + "/examples/Sentrel.bin"}).out;
    const Json example = Json::parse(exampleDump);
    ASSERT_EQ(example["watches"][1]["class"], "CPINGWatch");
    const auto changed = [&example](const std::function<void(Json&)>& change) {
        Json j = example;
        change(j);
        return j.dump();
    };
    const struct {
        std::string json;
        const char* says;
    } cases[] = {
        {"{\"trace\": tru",
         "bad JSON: parse error at line 1, column 14: syntax error while parsing value - "
         "invalid literal; last read: '\"trace\": tru'"},
        {std::string(100, '['), "bad JSON: nested more than 64 deep"},
        {[&example] {
             // Two values for one field: neither may silently win.
             std::string text = example.dump();
             return text.insert(text.find("\"packetSizeText\":"), "\"packetSizeText\":\"8\",");
         }(),
         "watches[1].packetSizeText: given twice"},
        {"[]", "the document: expected an object, not an array"},
        {changed([](Json& j) { j.erase("watches"); }), "watches: missing"},
        {changed([](Json& j) { j["extra"] = 1; }), "extra: not a field here"},
        {changed([](Json& j) { j["watches"][1]["packetSizeText"] = 32; }),
         "watches[1].packetSizeText: expected a string, not a number"},
        {changed([](Json& j) { j["watches"][1].erase("timeoutText"); }),
         "watches[1].timeoutText: missing"},
        {changed([](Json& j) { j["watches"][1]["ttl"] = "1"; }),
         "watches[1].ttl: not a field here"},
        {changed([](Json& j) { j["watches"][2]["class"] = "CFooWatch"; }),
         "watches[2].class: no record class is named \"CFooWatch\""},
        {changed([](Json& j) { j["alerts"][0]["class"] = "CPINGWatch"; }),
         "alerts[0].class: CPINGWatch is not an alert"},
        {changed([](Json& j) { j["watches"][2]["watchMode"] = 2147483648u; }),
         "watches[2].watchMode: 2147483648 is out of range (-2147483648 to 2147483647)"},
        {changed([](Json& j) { j["watches"][4]["maxSizeKb"] = -1; }),
         "watches[4].maxSizeKb: -1 is out of range (0 to 4294967295)"},
        {changed([](Json& j) { j["alerts"][1]["port"] = 25.5; }),
         "alerts[1].port: expected a whole number, not 25.5"},
        {changed([](Json& j) { j["watches"][0]["dailyOn"] = 1; }),
         "watches[0].dailyOn: expected true or false, not a number"},
        {changed([](Json& j) { j["watches"][0]["lastCheck"]["day"] = "noon"; }),
         "watches[0].lastCheck.day: expected a number, or \"0x\" and 16 hexadecimal digits"},
        {changed([](Json& j) { j["activations"][1]["alerts"][1] = 5; }),
         "activations[1].alerts[1]: no alert 5 (the list holds 5)"},
        {changed([](Json& j) { j["activations"][0]["watch"][0] = "activations[0].alerts[0]"; }),
         "activations[0].watch[0]: \"activations[0].alerts[0]\" is not a watch given in full "
         "before"},
    };
    const std::string json = dir.File("store.json");
    const std::string out = dir.File("out.bin");
    for (const auto& c : cases) {
        WriteFile(json, c.json);
        const Result r = Run({"import", json, out});
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_EQ(r.err, "sentrelctl: " + std::string(c.says) + "\n");
        EXPECT_FALSE(std::filesystem::exists(out)) << c.says;
    }

    // An OUT that is there is written over only with --force.
    WriteFile(json, example.dump());
    WriteFile(out, "keep");
    Result r = Run({"import", json, out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "sentrelctl: " + out + " is there already; --force writes over it\n");
    EXPECT_EQ(ReadFile(out), "keep");
    r = Run({"import", "--force", json, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Run({"dump", out}).out, exampleDump);
}

// examples/Sentrel.bin is what make_example_store writes, and it dumps cleanly.
TEST_F(SentrelctlTest, ExampleStoreIsUpToDate) {
    const std::string example = std::string(SENTREL_SOURCE_DIR) + "/examples/Sentrel.bin";
    const std::string fresh = dir.File("example.bin");
    const Result made = RunProgram({MAKE_EXAMPLE_STORE_PATH, fresh});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(ReadFile(fresh), ReadFile(example));
    const Result r = Run({"dump", example});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(Json::parse(r.out)["activations"].size(), 2u);
}

} // namespace
} // namespace sentrel
