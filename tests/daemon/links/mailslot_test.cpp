// Mailslots: messages in arrival order within one poll, an oversized message dropped with
// one error, the writer's kinds and limits, and a record written by socat.

#include "daemon/links/mailslot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "daemon/links/tsp_records.h"
#include "platform/base/thread_start.h"
#include "tests/daemon/links/link_test_support.h"
#include "tests/support/run_command.h"

namespace korvane {
namespace {

using testing::pumpUntil;

// Reader and writer share one slot id and meet in a runtime folder that belongs to the single
// test. That folder is declared first, so the environment points to it before either of them
// exists. Tests either call Open and Poll themselves, which needs no loop, or call Start and pump
// the loop for the poller's deliveries.
class MailSlotTest : public ::testing::Test {
  protected:
    MailSlotTest() : reader(nullptr, loop), writer(nullptr) {
        reader.SetMailSlotId(kTspMailslotId);
        writer.SetMailSlotId(kTspMailslotId);
        reader.OnMailSlotMessage = [this](const std::uint8_t* data, std::uint32_t length) {
            // The length is passed on, so zero bytes inside or at the end of a message are kept.
            messages.emplace_back(reinterpret_cast<const char*>(data), length);
        };
        reader.OnLog = [this](const std::string& text) { logs.push_back(text); };
    }

    void write(const std::string& bytes, int kind = TMailSlotWriter::kThisComputer,
               const std::string& name = {}) {
        writer.WriteMessage(kind, name, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }

    testing::RuntimeFolder runtime;
    platform::MessageLoop loop;
    TMailSlotReader reader;
    TMailSlotWriter writer;
    std::vector<std::string> messages;
    std::vector<std::string> logs;
};

// The backslash in the slot id turns into a folder level below "mailslot". Both folders checked
// here must be open to their owner only.
TEST_F(MailSlotTest, TheSlotIsASocketInPrivateFolders) {
    reader.Open();
    const auto path = runtime.path() / "korvane" / "mailslot" / "Korvane" / "TspMailslot_144";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    for (const auto& folder : {path.parent_path(), path.parent_path().parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_GE(reader.Handle(), 0);
}

// One Poll empties the slot instead of taking a single message. The second Poll shows that nothing
// is delivered twice.
TEST_F(MailSlotTest, AllWaitingMessagesArriveInOnePollInOrder) {
    reader.Open();
    write("one");
    write("two");
    write(std::string("three\0", 6));
    reader.Poll();
    EXPECT_EQ(messages, (std::vector<std::string>{"one", "two", std::string("three\0", 6)}));
    reader.Poll();
    EXPECT_EQ(messages.size(), 3u);
}

// The limit is 10000 bytes: 10001 is dropped and logged, 10000 passes. The oversized message must
// also be taken out of the slot, or it would block "after" behind it.
TEST_F(MailSlotTest, AnOversizedMessageIsDroppedWithOneError) {
    reader.Open();
    write(std::string(10001, 'x'));
    write("after");
    reader.Poll();
    EXPECT_EQ(logs, std::vector<std::string>{
                        "Provided mailslot-buffer too small (MsgSize is 10001 byte)."});
    EXPECT_EQ(messages, std::vector<std::string>{"after"});
    write(std::string(10000, 'y'));
    reader.Poll();
    EXPECT_EQ(messages.back().size(), 10000u);
    EXPECT_EQ(logs.size(), 1u);
}

// Start opens the slot and polls from then on, handing messages over through the loop. The
// interval may be changed while the poller runs, and Stop closes the slot again.
TEST_F(MailSlotTest, ThePollerDeliversOnTheMainThread) {
    reader.SetInterval(20);
    reader.Start();
    EXPECT_TRUE(reader.IsOpen());
    write("polled");
    ASSERT_TRUE(pumpUntil(loop, [&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0], "polled");
    reader.SetInterval(30);
    EXPECT_EQ(reader.Interval(), 30u);
    write("again");
    ASSERT_TRUE(pumpUntil(loop, [&] { return messages.size() == 2; }));
    reader.Stop();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Handle(), -1);
}

// A reader whose poller gets no thread refuses to start (the error says why) and closes its
// slot again, so that a later start takes it.
TEST_F(MailSlotTest, AReaderWhosePollerGetsNoThreadDoesNotStartAndFreesItsSlot) {
    {
        // The refusal lasts as long as this object, so the enclosing braces end it before the
        // second Start.
        const platform::ThreadStartRefusal noThreads;
        try {
            reader.Start();
            ADD_FAILURE() << "the reader started without its poller";
        } catch (const EMailSlotError& e) {
            // The error has to name both the slot and the cause.
            EXPECT_NE(std::string(e.what()).find("TspMailslot_144"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("no thread"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(reader.IsOpen());
    reader.SetInterval(20);
    // A slot that is still held refuses another reader, so this start succeeds only if the failed
    // one released it.
    reader.Start();
    write("polled");
    ASSERT_TRUE(pumpUntil(loop, [&] { return !messages.empty(); }));
    reader.Stop();
}

TEST_F(MailSlotTest, ASecondReaderOfTheSameSlotIsRefused) {
    reader.Open();
    TMailSlotReader other(nullptr, loop);
    other.SetMailSlotId(kTspMailslotId);
    try {
        other.Open();
        FAIL() << "two readers of one slot";
    } catch (const EMailSlotError& e) {
        // rfind with position 0 compares the beginning only. What follows the colon is left open,
        // as it is the reason for the failure.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Error creating Mailslot \\\\.\\mailslot\\Korvane\\TspMailslot_144: ", 0),
                  0u)
            << e.what();
    }
}

// The limit of 400 bytes holds for broadcasts only; the same 401 bytes pass when written to this
// computer. The name "." and the domain also lead to the local reader, while another host's name
// is an error.
TEST_F(MailSlotTest, WriterKindsAndLimits) {
    reader.Open();
    try {
        write(std::string(401, 'b'), TMailSlotWriter::kBroadcast);
        ADD_FAILURE() << "a 401-byte broadcast was written";
    } catch (const EMailSlotError& e) {
        EXPECT_STREQ(e.what(), "Message longer than 400 bytes!");
    }
    write(std::string(400, 'b'), TMailSlotWriter::kBroadcast);
    write(std::string(401, 'l'), TMailSlotWriter::kThisComputer);
    write("named", TMailSlotWriter::kNamedComputer, ".");
    write("domain", TMailSlotWriter::kDomain, "WORKGROUP");
    reader.Poll();
    // The refused broadcast is missing from the list, so it was stopped before anything was sent.
    EXPECT_EQ(messages, (std::vector<std::string>{std::string(400, 'b'), std::string(401, 'l'),
                                                  "named", "domain"}));
    EXPECT_THROW(write("far", TMailSlotWriter::kNamedComputer, "otherhost.invalid"),
                 EMailSlotError);
}

// No reader is opened here. A directed write must report that, because the sender would otherwise
// take the message as delivered.
TEST_F(MailSlotTest, WritingToASlotNobodyReadsFails) {
    try {
        write("nobody");
        FAIL() << "written without a reader";
    } catch (const EMailSlotError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Error opening Mailslot \\\\.\\mailslot\\Korvane\\TspMailslot_144: ", 0),
                  0u)
            << e.what();
    }
    // A broadcast nobody hears is no failure.
    write("nobody", TMailSlotWriter::kBroadcast);
}

// Setting an id does not check it; the error comes with Open or with the write. The first id would
// climb out of its folder through "..", the second has an empty part between two backslashes.
TEST_F(MailSlotTest, InvalidIdsAreRefused) {
    reader.SetMailSlotId("Korvane\\..\\x");
    EXPECT_THROW(reader.Open(), EMailSlotError);
    writer.SetMailSlotId("Korvane\\\\x");
    EXPECT_THROW(write("x"), EMailSlotError);
}

TEST_F(MailSlotTest, ARecordFromSocatReachesTheReaderAndAShortOneIsIgnored) {
    if (std::system("command -v socat >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    }
    reader.Open();
    const auto path = platform::mailslotPath(kTspMailslotId).string();
    // Command 2 (make call), parameter 0, "0301234" and its zero byte; then 3 bytes.
    const auto sent = testing::runCommand(
        "printf '\\002\\000\\000\\000%s\\000' 0301234 | socat -u - UNIX-SENDTO:'" + path +
        "' && printf '\\003\\000\\000' | socat -u - UNIX-SENDTO:'" + path + "'");
    ASSERT_EQ(sent.status, 0);
    // The slot was opened before the commands ran, so both datagrams are already waiting and one
    // Poll is enough.
    reader.Poll();
    ASSERT_EQ(messages.size(), 2u);
    const auto& first = messages[0];
    const auto record = TSPMailslotMessage::decode(
        {reinterpret_cast<const std::uint8_t*>(first.data()), first.size()});
    EXPECT_EQ(record.Command, TSPMAILSLOT_MAKECALL);
    EXPECT_EQ(record.Text, "0301234");
    // The reader delivers the 3 bytes unchanged. It is the record's decode that refuses them as
    // too short.
    EXPECT_EQ(messages[1].size(), 3u);
    EXPECT_THROW(
        TSPMailslotMessage::decode({reinterpret_cast<const std::uint8_t*>(messages[1].data()), 3}),
        ERecordError);
}

}  // namespace
}  // namespace korvane
