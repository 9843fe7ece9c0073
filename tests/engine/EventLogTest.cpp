#include "services/EventLog.h"

#include "engine/Session.h"
#include "model/SentrelDoc.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sentrel {
namespace {

class EventLogTest : public ::testing::Test {
protected:
    EventLogTest() : m_platform(Services()) {
        clock.now = test::LocalSeconds(2026, 12, 6, 20, 55, 31);
        CTraceFile::Instance().SwitchOff();
    }
    ~EventLogTest() override { CTraceFile::Instance().SwitchOff(); }

    PlatformServices Services() {
        PlatformServices services;
        services.clock = &clock;
        services.messageBox = &messages;
        return services;
    }
    std::string Trace() const { return test::ReadFile(dir.File("trace.txt")); }

    test::TempDir dir;
    test::FakeClock clock;
    test::FakeMessageBox messages;

private:
    ScopedPlatform m_platform;

protected:
    CSentrelSession session{dir.File("Sentrel.bin")};
};

TEST_F(EventLogTest, OffWritesNothingAndCreatesNothing) {
    session.ApplyTraceSwitch(false);
    Log("Sentrel", "Activations started");
    EXPECT_FALSE(std::filesystem::exists(dir.File("trace.txt")));
    EXPECT_FALSE(CTraceFile::Instance().IsEnabled());
}

TEST_F(EventLogTest, SwitchingOnAndOffFramesTheEvents) {
    session.ApplyTraceSwitch(true);
    EXPECT_EQ(CTraceFile::Instance().GetPath(), dir.File("trace.txt")); // beside the store
    {
        CSentrelDoc saved(session.Doc().StorePath());
        saved.Load(false);
        EXPECT_TRUE(saved.traceOn);
    }
    clock.Advance(1);
    Log("Sentrel", "Activations started");
    session.ApplyTraceSwitch(false);
    Log("Sentrel", "lost");
    EXPECT_EQ(Trace(), "Sunday,December06,2026,20:55:31 TRACE Trace Switched on\r\n"
                       "Sunday,December06,2026,20:55:32 Sentrel Activations started\r\n"
                       "Sunday,December06,2026,20:55:32 TRACE Trace Switched off\r\n");
    CSentrelDoc saved(session.Doc().StorePath());
    saved.Load(false);
    EXPECT_FALSE(saved.traceOn);
}

TEST_F(EventLogTest, AppendsToAnExistingFileAcrossRuns) {
    test::WriteFile(dir.File("trace.txt"), "earlier run\r\n");
    session.ApplyTraceSwitch(true);
    session.ApplyTraceSwitch(false);
    session.ApplyTraceSwitch(true);
    CTraceFile::Instance().SwitchOff();
    EXPECT_EQ(Trace(), "earlier run\r\n"
                       "Sunday,December06,2026,20:55:31 TRACE Trace Switched on\r\n"
                       "Sunday,December06,2026,20:55:31 TRACE Trace Switched off\r\n"
                       "Sunday,December06,2026,20:55:31 TRACE Trace Switched on\r\n");
}

// Texts come from servers and stored fields: a line break in them must not start what
// looks like a line of its own, and a password in a web address is not written down.
TEST_F(EventLogTest, LoggedTextsStayOnOneLineWithoutPasswords) {
    session.ApplyTraceSwitch(true);
    Log("a\nb", "c\r\nMonday,December07,2026,00:00:00 Sentrel Exited\rd");
    Log("Web Page Watch", "Failed to fetch web page: http://bob:s3cret@example.org:81/x?a=b@c "
                          "and ftp://ann@host/ and https://u:p:q@h and http://h/a:b@c "
                          "and http://al:p/w#r?d@h/x");
    CTraceFile::Instance().SwitchOff();
    const std::string stamp = "Sunday,December06,2026,20:55:31 ";
    EXPECT_EQ(Trace(), stamp + "TRACE Trace Switched on\r\n" + stamp +
                           "a b c  Monday,December07,2026,00:00:00 Sentrel Exited d\r\n" + stamp +
                           "Web Page Watch Failed to fetch web page: "
                           "http://bob:***@example.org:81/x?a=b@c and ftp://ann@host/ and "
                           "https://u:***@h and http://h/a:b@c and http://al:***@h/x\r\n");
}

// The trace can hold addresses and messages: it is the user's alone, and a link planted
// in its place does not redirect it.
TEST_F(EventLogTest, TraceIsCreatedOwnerOnlyAndNeverThroughALink) {
    session.ApplyTraceSwitch(true);
    CTraceFile::Instance().SwitchOff();
    struct stat st {};
    ASSERT_EQ(stat(dir.File("trace.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(unlink(dir.File("trace.txt").c_str()), 0);
    test::WriteFile(dir.File("elsewhere"), "untouched");
    ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), dir.File("trace.txt").c_str()), 0);
    session.ApplyTraceSwitch(true);
    Log("Sentrel", "Triggered");
    CTraceFile::Instance().SwitchOff();
    EXPECT_EQ(test::ReadFile(dir.File("elsewhere")), "untouched");
}

TEST_F(EventLogTest, WriteOnlyFileIsAppendedNotTruncated) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    test::WriteFile(dir.File("trace.txt"), "keep me\r\n");
    ASSERT_EQ(chmod(dir.File("trace.txt").c_str(), 0200), 0);
    session.ApplyTraceSwitch(true);
    CTraceFile::Instance().SwitchOff();
    ASSERT_EQ(chmod(dir.File("trace.txt").c_str(), 0600), 0);
    EXPECT_EQ(Trace(), "keep me\r\nSunday,December06,2026,20:55:31 TRACE Trace Switched on\r\n");
}

TEST_F(EventLogTest, UnopenableFileLosesEventsQuietly) {
    CSentrelSession elsewhere(dir.File("missing/Sentrel.bin"));
    elsewhere.ApplyTraceSwitch(true); // neither store nor trace can be written there
    EXPECT_TRUE(CTraceFile::Instance().IsEnabled());
    EXPECT_FALSE(CTraceFile::Instance().IsOpen());
    Log("Sentrel", "Triggered");
    ASSERT_EQ(messages.shown.size(), 1u); // only the failed save is reported
    EXPECT_EQ(messages.shown[0].text, "Unable to create Sentrel.bin");
}

TEST(TraceTimeStamp, EnglishNamesWhateverTheLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    const std::string stamp = TraceTimeStamp(test::LocalSeconds(2027, 3, 1, 7, 5, 9));
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(stamp, "Monday,March01,2027,07:05:09 ");
}

} // namespace
} // namespace sentrel
