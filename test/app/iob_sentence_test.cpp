// I/O board sentences: framing, the check of received sentences, the receive
// ring and the acknowledged sending against a board on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Port/System/dbindex.h"
#include "test/app/iob_test_support.h"

using iobtest::Frame;

namespace {

struct FrameCase
{
    const char* body;
    const char* sentence;  // "" when refused
};

// Sums worked out by hand: "$W*" = 0x24 + 0x57 + 0x2A = 0xA5.
const FrameCase kFrames[] = {
    {"W", "$W*A5\r"},
    {"j", "$j*B8\r"},
    {"s,00", "$s,00*4D\r"},
    {"H,0,0,0,0,0", "$H,0,0,0,0,0*62\r"},
    {"H,1,1,0,0,1", "$H,1,1,0,0,1*65\r"},
    {"", ""},
};

// IO_VerifyMessage edits its argument in place, so a case holds both the verdict and the text left
// behind. Only a later "$" moves the start: "$Q,1$W*A5" becomes "$W*A5" and passes, while
// "xx$W*A5" stays whole and is refused.
struct VerifyCase
{
    const char* text;
    bool valid;
    const char* after;  // the text once checked (cut at the last "$")
};

const VerifyCase kVerify[] = {
    {"$W*A5", true, "$W*A5"},
    {"$j*b8", true, "$j*b8"},          // lower-case digits
    {"$j*B8\n", true, "$j*B8\n"},      // line feed after the checksum
    {"$W*A6", false, "$W*A6"},         // wrong sum
    {"$W*A", false, "$W*A"},           // one digit
    {"$W*A5F", false, "$W*A5F"},       // three digits
    {"$W*G5", false, "$W*G5"},         // not hexadecimal
    {"$WA5", false, "$WA5"},           // no "*"
    {"$W*", false, "$W*"},             // no checksum text
    {"xx$W*A5", false, "xx$W*A5"},     // one "$", not first
    {"$$W*A5", true, "$W*A5"},         // checked from the last "$"
    {"$Q,1$W*A5", true, "$W*A5"},
    {"$", false, "$"},
    {"", false, ""},
};

}  // namespace

TEST(IobSentence, FramesWithUpperCaseChecksumAndCarriageReturn)
{
    for (const FrameCase& c : kFrames) {
        char out[IO_SENTENCE_MAX + 1];
        const U32 n = IO_u32FrameSentence(c.body, out, sizeof(out));
        // The returned length leaves out the terminating NUL. A refused body returns 0, and the
        // buffer is then not looked at.
        EXPECT_EQ(n, strlen(c.sentence)) << c.body;
        if (n) {
            EXPECT_STREQ(out, c.sentence) << c.body;
        }
    }
    // The frame is the same as the test's own: sum of "$" .. "*".
    EXPECT_EQ(std::string("$H,1,1,0,0,1*65"), Frame("H,1,1,0,0,1"));
}

TEST(IobSentence, BodyLongerThan144IsRefused)
{
    char out[IO_SENTENCE_MAX + 1];
    const std::string fits(IO_BODY_MAX, 'p');
    // The five extra characters are "$", "*", two checksum digits and the carriage return, which
    // therefore sits at index 148 after a body of 144.
    EXPECT_EQ(IO_u32FrameSentence(fits.c_str(), out, sizeof(out)), IO_BODY_MAX + 5u);
    EXPECT_EQ(out[IO_BODY_MAX + 4], '\r');
    const std::string tooLong(IO_BODY_MAX + 1, 'p');
    EXPECT_EQ(IO_u32FrameSentence(tooLong.c_str(), out, sizeof(out)), 0u);
}

TEST(IobSentence, VerifiesReceivedSentences)
{
    for (const VerifyCase& c : kVerify) {
        char text[UART_SLOT_SIZE + 1];
        snprintf(text, sizeof(text), "%s", c.text);
        EXPECT_EQ(IO_VerifyMessage(text) != 0, c.valid) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
    }
}

// ---- The receive ring -------------------------------------------------------
namespace {

void Feed(const std::string& bytes)
{
    // _UARTProcess takes a pointer to writable bytes, so it is given a copy rather than the const
    // argument.
    std::string copy = bytes;
    _UARTProcess(reinterpret_cast<U8*>(copy.data()), static_cast<U32>(copy.size()));
}

std::string Slot(U32 i)
{
    return std::string(reinterpret_cast<const char*>(gaucSci0Buffer[i]), gauiSci0BufferLen[i]);
}

}  // namespace

TEST(IobRing, NulAndLineFeedAfterTheCarriageReturnDoNotStartTheNextSentence)
{
    iobtest::RunWithDatabase([](const std::string&) {
        UARTInit();  // no board: the port stays closed, the ring is reset
        // The bad count is compared with its value at this point, so the test does not depend on
        // UARTInit resetting it.
        const U32 bad = guiSci0BadMessages.load();
        Feed("$W*A5\r");
        // The NUL that ends a command on the wire comes in a chunk of its own here, so skipping it
        // must work across calls and not only within one buffer.
        Feed(std::string(1, '\0'));
        Feed("$j*B8\r\n\n$Q*9F\r");
        // The explicit length 2 is needed: built from the bare literal, the string would end at
        // its first NUL and be empty.
        Feed(std::string("\0\n", 2) + "$H*96\r");
        EXPECT_EQ(guiSci0WriteBufferIndex.load(), 4u);
        EXPECT_EQ(Slot(0), "$W*A5");
        EXPECT_EQ(Slot(1), "$j*B8");
        EXPECT_EQ(Slot(2), "$Q*9F");
        EXPECT_EQ(Slot(3), "$H*96");
        EXPECT_EQ(UART_MessageCount(), 4u);
        // One call empties the ring: the read index catches up with the write index, and the
        // letter left recorded is that of the last sentence, H.
        UARTDecode();
        EXPECT_EQ(guiSci0BadMessages.load(), bad);
        EXPECT_EQ(guiSci0ReadBufferIndex.load(), 4u);
        EXPECT_TRUE(iobtest::Valid(IOB_ACTIVE));
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 'H');
        // Decoded slots are cleared.
        EXPECT_EQ(gaucSci0Buffer[0][0], 0);
    });
}

TEST(IobRing, OverLongSentenceIsCutAt120AndCountedBad)
{
    iobtest::RunWithDatabase([](const std::string&) {
        UARTInit();
        const U32 bad = guiSci0BadMessages.load();
        // Without a carriage return the sentence stays open in slot 0; the 180 characters past the
        // limit are dropped and do not spill into the next slot.
        Feed(std::string(300, 'A'));
        EXPECT_EQ(gauiSci0BufferLen[0], 120u);
        Feed("\r");
        // Framed, this is 134 characters. The cut at 120 takes away the "*" and the checksum, so
        // the check fails although the sender's sum was right.
        Feed(Frame(std::string(130, 'x')) + "\r");  // a valid sum, but cut
        UARTDecode();
        EXPECT_EQ(guiSci0BadMessages.load(), bad + 2);
        EXPECT_FALSE(iobtest::Valid(IOB_ACTIVE));
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 0);
    });
}

TEST(IobRing, FullRingKeeps254AndCountsTheNextLost)
{
    iobtest::RunWithDatabase([](const std::string&) {
        UARTInit();
        for (int i = 0; i < 254; ++i)
            Feed(Frame("J") + "\r");
        EXPECT_EQ(guiSci0LostMessages.load(), 0u);
        EXPECT_EQ(guiSci0WriteBufferIndex.load(), 254u);
        // The write index would have to move from 254 to 0, where the unread slot 0 still is.
        // Equal indices mean an empty ring, so the sentence is dropped instead and its slot
        // reused.
        Feed(Frame("W") + "\r");
        EXPECT_EQ(guiSci0LostMessages.load(), 1u);
        EXPECT_EQ(guiSci0WriteBufferIndex.load(), 254u);
        EXPECT_EQ(gauiSci0BufferLen[254], 0u);  // the lost one's slot starts again
        // The count takes in the lost sentence as well: 254 kept and 1 lost.
        EXPECT_EQ(UART_MessageCount(), 255u);
        UARTDecode();
        EXPECT_EQ(guiSci0ReadBufferIndex.load(), 254u);
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 'J');
        // Room again: the ring wraps around slot 0.
        Feed(Frame("W") + "\r" + Frame("Q") + "\r");
        // W goes into slot 254 and Q into slot 0, leaving the index at 1.
        EXPECT_EQ(guiSci0WriteBufferIndex.load(), 1u);
        UARTDecode();
        EXPECT_EQ(guiSci0ReadBufferIndex.load(), 1u);
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 'Q');
    });
}

// One writer thread (the receive callback) and one reader thread ("UART
// RX"): every sentence arrives whole and in order.
TEST(IobRing, WriterAndReaderThreadsPassEverySentenceInOrder)
{
    iobtest::RunWithDatabase([](const std::string&) {
        UARTInit();
        const U32 bad = guiSci0BadMessages.load();
        // 20000 fits the four hexadecimal digits of a field, so the running number never wraps and
        // a drop in it can only mean wrong order.
        constexpr U32 kCount = 20000;
        std::atomic<bool> done{false};
        std::atomic<bool> ordered{true};
        std::thread reader([&] {
            U32 last = 0;
            // Both conditions are needed: the writer sets done after its last Feed, and sentences
            // may still be waiting in the ring at that moment.
            while (!done.load() || guiSci0ReadBufferIndex.load() != guiSci0WriteBufferIndex.load()) {
                UARTDecode();
                // One UARTDecode call may take several sentences, so the number may jump ahead
                // between looks, but it must not go back.
                const U32 now = s_IOBoardRawAnalogADCInputs[0];
                if (now < last)
                    ordered = false;
                last = now;
                std::this_thread::yield();
            }
        });
        std::string pending;
        // A fixed seed gives the same chunk sizes on each run.
        U32 seed = 12345;
        for (U32 i = 1; i <= kCount; ++i) {
            char body[64];
            snprintf(body, sizeof(body), "J,%04X,%04X,0000,0000,0000,0000", i, i ^ 0xFFFF);
            pending += Frame(body) + "\r" + std::string(1, '\0');
            // Cut the stream into chunks of 1 to 255 bytes, as the driver does.
            seed = seed * 1103515245u + 12345u;
            const size_t chunk = 1 + (seed >> 16) % 255;
            while (pending.size() >= chunk) {
                // Keep the ring from filling: the callback cannot wait, the
                // test's writer can.
                while ((guiSci0WriteBufferIndex.load() + UART_RING_SLOTS - guiSci0ReadBufferIndex.load()) %
                           UART_RING_SLOTS > 200)
                    std::this_thread::yield();
                // A sentence takes 37 bytes here with its carriage return and NUL, so a chunk of
                // 255 bytes completes at most 7. With no more than 200 slots waiting, that cannot
                // fill the ring.
                Feed(pending.substr(0, chunk));
                pending.erase(0, chunk);
            }
        }
        Feed(pending);
        done = true;
        reader.join();
        EXPECT_EQ(guiSci0LostMessages.load(), 0u);
        EXPECT_EQ(guiSci0BadMessages.load(), bad);
        EXPECT_EQ(UART_MessageCount(), kCount);
        EXPECT_TRUE(ordered.load());
        EXPECT_EQ(s_IOBoardRawAnalogADCInputs[0], kCount);
        EXPECT_EQ(s_IOBoardRawAnalogADCInputs[1], kCount ^ 0xFFFF);
    });
}

// ---- Sending with acknowledgement ----------------------------------------------
TEST(IobSend, AcknowledgedCommandGoesOutOnceWithItsNul)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        // The board answers with a bare W, the decoder thread records the letter, and the waiting
        // sender takes it and clears it.
        EXPECT_TRUE(IO_SendCommand("W"));
        ASSERT_TRUE(board.WaitSentences(1));
        EXPECT_EQ(board.Raw(), std::string("$W*A5\r") + std::string(1, '\0'));
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 0);  // consumed
    });
}

TEST(IobSend, SilentBoardGetsTheRetriesAndTimeOuts)
{
    struct Case
    {
        const char* body;
        U8 retries;
        U16 timeoutMs;
    };
    const Case cases[] = {{"Q", 3, 100}, {"s,00", 5, 50}, {"p", 2, 50}};
    iobtest::RunLinked([&](const std::string&, iobtest::Board& board) {
        board.Answer(false);
        for (const Case& c : cases) {
            board.Clear();
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_FALSE(IO_SendCommandSafe(c.body, c.retries, c.timeoutMs));
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
            ASSERT_TRUE(board.WaitSentences(c.retries + 1u));
            // Time for any surplus send to arrive. Retries come on top of the first send, so {"Q",
            // 3, 100} must give exactly 4 sentences and last at least 300 ms.
            usleep(100000);
            const std::string framed = Frame(c.body);
            EXPECT_EQ(board.Count(framed), c.retries + 1u) << c.body;
            EXPECT_EQ(board.Sentences().size(), c.retries + 1u) << c.body;
            EXPECT_GE(ms, static_cast<long>(c.retries) * c.timeoutMs) << c.body;
        }
    });
}

TEST(IobSend, ReplyWithTheSameLetterIsTheAcknowledgement)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        board.Answer(false);
        // IO_SendCommand blocks until it is answered, so the reply has to come from a second
        // thread.
        std::thread late([&] {
            // The board answers only the second try.
            board.WaitSentences(2);
            board.Inject(Frame("Q,0,0,0,0,0,0,0,0,0") + "\r");
        });
        EXPECT_TRUE(IO_SendCommand("Q"));
        late.join();
        EXPECT_EQ(board.Count("$Q*9F"), 2u);
        // A reply with another letter is not taken.
        board.Clear();
        board.Inject(Frame("W,m,05.0,02.0,03") + "\r");
        EXPECT_FALSE(IO_SendCommandSafe("j", 1, 50));
    });
}

TEST(IobSend, NothingIsSentBeforeTheLinkIsInitialised)
{
    hosttest::RunInFreshRoot([](const std::string& root) {
        H_DATABASE_InitializeDatabase();
        iobtest::Board board(root);
        UARTInit();
        // The port is open here, but IO_vCreateLocks has not been called, and that alone must make
        // both ways of sending refuse.
        EXPECT_FALSE(IO_SendCommand("W"));
        EXPECT_FALSE(IO_Send("$W*A5"));
        usleep(200000);
        EXPECT_TRUE(board.Raw().empty());
    });
}

// The board's port never opened: commands report FALSE with the failure
// print and the program goes on.
TEST(IobSend, PortThatNeverOpenedRefusesEveryCommand)
{
    iobtest::RunWithDatabase([](const std::string&) {
        // The reverse of the test above: the locks exist, but the fresh root has no device to
        // open.
        UARTInit();
        IO_vCreateLocks();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(IO_SendCommandSafe("W", 1, 20));
        EXPECT_FALSE(IO_Send("$W*A5"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("IO COM is not open"), std::string::npos);
        EXPECT_NE(out.find("IOB| //-------FAILED TO SAFELY SEND W\n\n"), std::string::npos);
    });
}

TEST(IobSend, MirrorSendsTheTextWithCarriageReturnAndNul)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        const std::string q = Frame("Q,0,0,0,0,0,0,1,0,0,03");
        // IO_Send takes a sentence that is already framed and adds only the carriage return and
        // NUL; it computes no new checksum.
        EXPECT_TRUE(IO_Send(q.c_str()));
        ASSERT_TRUE(board.WaitSentences(1));
        EXPECT_EQ(board.Raw(), q + "\r" + std::string(1, '\0'));
    });
}

TEST(IobStartup, BurstRunsToItsEndAgainstASilentBoard)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        board.Answer(false);
        IO_Init();
        usleep(100000);
        const auto s = board.Sentences();
        // 23 commands: 3 with 6 sends, 6 with 6 sends (5 retries of 75 ms),
        // 14 with 4 sends.
        EXPECT_EQ(s.size(), 3u * 6 + 6u * 6 + 14u * 4);
        EXPECT_EQ(board.Count(Frame("F,1,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF")), 6u);
        EXPECT_EQ(board.Count(Frame("t,FF,FF,FF,FFFF,FFFF")), 8u);
    });
}

TEST(IobStartup, BurstInOrderAgainstAnAnsweringBoard)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        IO_Init();
        const std::vector<std::string> expected = {
            "s,00", "s,03", "s,00", "C", "t,FF,FF,FF,FFFF,FFFF", "W", "H,0,0,0,0,0", "j", "J", "Q", "y", "V,1", "N",
            "B", "P", "C", "F,1,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF",
            "L,0000,0000,0000,0000,0000,0000,0000,0000,0000", "O,0000,0000,0000,0000,0000,0000",
            "K,0000,0000,0000,0000,0000,0000",
            "Y,FFFF,0000,FFFF,0000,FFFF,0000,FFFF,0000,FFFF,0000,FFFF,0000",
            "G,FFFF,0000,FFFF,0000,FFFF,0000,FFFF,0000,FFFF,0000,FFFF,0000", "t,FF,FF,FF,FFFF,FFFF"};
        const auto s = board.Sentences();
        // 23 sentences for 23 commands means that none was retried. The assertion also stops the
        // test before the loop could index past the end of a shorter list.
        ASSERT_EQ(s.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(s[i], Frame(expected[i])) << i;
    });
}

// Replies are not paired with requests: a letter recorded before the send
// (solicited by another thread or not) is taken as the acknowledgement.
TEST(IobSend, LetterRecordedBeforeTheSendIsTheAcknowledgement)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        board.Answer(false);
        // The board is silent, so this letter is the only thing that can acknowledge the command.
        IO_bCOM_vUpdateLastCommandRX('C');
        EXPECT_TRUE(IO_SendCommandSafe("C", 0, 10));
        ASSERT_TRUE(board.WaitSentences(1));
        usleep(100000);
        // The early letter does not replace the send: the sentence still goes out, once. Taking
        // the letter clears it, so the second call finds nothing and fails.
        EXPECT_EQ(board.Sentences().size(), 1u);
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 0);
        EXPECT_FALSE(IO_SendCommandSafe("C", 0, 10));  // consumed: no second acknowledgement
    });
}
