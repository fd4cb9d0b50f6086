// The POP3 reply reader under mutation: server streams made from a real session's replies, cut
// and changed at random (fixed seed), read once whole and once in pieces of every size.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mail/Pop3Reader.h"

namespace {

// What the client asks the reader for, in turn.
enum class TAsk { Line, List, Text };

// What came out: each reply, each message text, and the reason reading stopped.
struct TReading {
    std::vector<std::string> Items;
    bool TooLong = false;
};

// Reads Stream as the client does, handing it to the reader in the given pieces; the asks
// repeat from the start when they run out. Checks the reader's bounds on the way.
TReading Read(const std::string& Stream, const std::vector<size_t>& Pieces, const std::vector<TAsk>& Asks)
{
    TPop3Reader reader;
    TReading reading;
    size_t ask = 0, fed = 0, piece = 0, taken = 0;
    std::string text;
    for (;;) {
        TPop3Reader::TResult result;
        std::string reply;
        const TAsk now = Asks[ask % Asks.size()];
        if (now == TAsk::Text) {
            result = reader.Text(text);
            // Unstuffing only takes bytes away.
            EXPECT_LE(text.size(), fed - reader.Pending() - taken);
        } else {
            result = now == TAsk::Line ? reader.Line(reply) : reader.List(reply);
        }
        if (result == TPop3Reader::rrTooLong) {
            reading.TooLong = true;
            return reading;
        }
        if (result == TPop3Reader::rrDone) {
            if (now == TAsk::Text) {
                reading.Items.push_back("text:" + text);
                text.clear();
                reader.StartText();
            } else {
                EXPECT_GE(reply.size(), 2u);
                EXPECT_EQ(reply.compare(reply.size() - 2, 2, "\r\n"), 0);
                if (now == TAsk::Line || reply[0] == '-') {
                    EXPECT_LE(reply.size(), TPop3Reader::MaxLine + 2);
                    EXPECT_EQ(reply.find("\r\n"), reply.size() - 2);
                } else {
                    EXPECT_LE(reply.size(), TPop3Reader::MaxList);
                    EXPECT_GE(reply.size(), 5u);
                    EXPECT_EQ(reply.compare(reply.size() - 3, 3, ".\r\n"), 0);
                }
                reading.Items.push_back(reply);
            }
            taken = fed - reader.Pending();
            ++ask;
            continue;
        }
        // Waiting for more: never more held than the ask's limit.
        const size_t limit = now == TAsk::Line ? TPop3Reader::MaxLine
                           : now == TAsk::List ? TPop3Reader::MaxList
                                               : TPop3Reader::MaxHeldText;
        EXPECT_LE(reader.Pending(), limit);
        if (fed == Stream.size())
            return reading; // a text cut off here: how much of it is out depends on the pieces
        const size_t size = std::min(Pieces[piece++ % Pieces.size()], Stream.size() - fed);
        reader.Add(Stream.data() + fed, size);
        fed += size;
    }
}

const std::vector<std::pair<TAsk, std::string>> Session = {
    {TAsk::Line, "+OK ready <1896.697170952@dbc.mr.net>\r\n"},
    {TAsk::Line, "+OK\r\n"},
    {TAsk::Line, "+OK logged in\r\n"},
    {TAsk::Line, "+OK 2 320\r\n"},
    {TAsk::List, "+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n.\r\n"},
    {TAsk::Line, "+OK 1 120\r\n"},
    {TAsk::Line, "+OK 120 octets\r\n"},
    {TAsk::Text, "Subject: one\r\nMessage-Id: <a@b>\r\n\r\n..leading dot\r\n.\r\n"},
    {TAsk::Line, "-ERR no such message\r\n"},
    {TAsk::List, "-ERR not now\r\n"},
    {TAsk::List, "+OK\r\n.\r\n"},
    {TAsk::Line, "+OK\r\n"},
    {TAsk::Text, "Subject: two\r\n\r\n" + std::string(5000, 'w') + "\r\n.\r\n"},
    {TAsk::Line, "+OK bye\r\n"},
};

TEST(Pop3Reader, MutatedStreamsReadTheSameInAnyPiecesAndWithinBounds)
{
    std::vector<TAsk> asks;
    std::string seed;
    for (const auto& [ask, text] : Session) {
        asks.push_back(ask);
        seed += text;
    }
    std::mt19937 random(39);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    static const char specials[] = "\r\n.+- 0";
    int tooLong = 0, texts = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string stream = seed;
        for (size_t edits = 1 + pick(8); edits > 0; --edits) {
            const size_t at = pick(stream.size() + 1);
            switch (pick(6)) {
            case 0: stream.insert(at, 1, specials[pick(sizeof specials - 1)]); break;
            case 1: stream.erase(at, 1 + pick(30)); break;
            case 2: stream.insert(at, stream.substr(pick(stream.size() + 1), pick(200))); break;
            case 3: stream.insert(at, pick(2) ? ".\r\n" : "\r\n.\r\n"); break;
            case 4: stream.insert(at, std::string(1 + pick(3000), pick(2) ? 'x' : '.')); break;
            case 5: // rarely, a run past a limit
                if (pick(4) == 0)
                    stream.insert(at, std::string(TPop3Reader::MaxLine + pick(100), 'y'));
                break;
            }
        }
        std::vector<size_t> pieces;
        for (size_t i = 0, n = 1 + pick(6); i < n; ++i)
            pieces.push_back(1 + pick(pick(2) ? 8 : 4096));
        const std::vector<TAsk> order = pick(3) ? asks : std::vector<TAsk>{asks.rbegin(), asks.rend()};
        SCOPED_TRACE(testing::Message() << "round " << round);
        const TReading whole = Read(stream, {stream.size()}, order);
        const TReading pieced = Read(stream, pieces, order);
        // Bounded, and cut anywhere the same: a reply split over reads is one reply.
        ASSERT_EQ(pieced.TooLong, whole.TooLong);
        ASSERT_EQ(pieced.Items, whole.Items);
        EXPECT_LE(whole.Items.size(), stream.size() / 2 + 1);
        tooLong += whole.TooLong;
        for (const std::string& item : whole.Items)
            texts += item.rfind("text:", 0) == 0;
    }
    // The mutations reached both ends: texts completed, and limits met.
    EXPECT_GT(tooLong, 20);
    EXPECT_GT(texts, 2000);
}

} // namespace
