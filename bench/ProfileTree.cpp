/*
 * Generates the same trees from the same seed: a Writer empties the root, seeds the Dice and
 * derives a vocabulary and stock phrases from it, and writeProfileTree or writeMailStore then draw
 * mailbox-like and ini-like texts and write them through put, which counts files and bytes into
 * TreeFacts. Every draw comes from the one generator in a fixed order, so adding, removing or
 * reordering a call changes every file written after it.
 */
#include "ProfileTree.h"

#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Only the generator's raw output is used: the distributions of the standard library differ
// between implementations, and the tree must be the same everywhere.
class Dice {
public:
    explicit Dice(uint32_t seed) : rng_(seed) {}
    // Plain modulo of the raw 32-bit output; n must be above 0.
    uint32_t below(uint32_t n) { return uint32_t(rng_() % n); }
    // Inclusive at both ends: between(1, 4) is 1 plus below(4), so 1 to 4.
    uint32_t between(uint32_t low, uint32_t high) { return low + below(high - low + 1); }
    // Low indices far more often than high ones, as words are in text.
    uint32_t skewed(uint32_t n) { return uint32_t(uint64_t(below(n)) * below(n) / n); }

private:
    std::mt19937 rng_;
};

std::vector<std::string> vocabulary(Dice& dice) {
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "ra", "su", "te", "vo", "an",
                                      "el", "in", "or", "us", "da", "fi", "go", "ha", "je",
                                      "pe", "qu", "st", "tr", "ch", "sh", "th", "wa", "ze"};
    std::vector<std::string> words;
    // 3000 words of 1 to 4 two-letter syllables, so 2 to 8 characters; repeated words are kept.
    for (int i = 0; i < 3000; ++i) {
        std::string word;
        for (uint32_t s = dice.between(1, 4); s > 0; --s)
            word += syllables[dice.below(27)];
        words.push_back(word);
    }
    return words;
}

std::string sentence(Dice& dice, const std::vector<std::string>& words, uint32_t count) {
    std::string line;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            line += ' ';
        // Drawn with skewed over the whole vocabulary, so the first words recur far more than the
        // last.
        line += words[dice.skewed(uint32_t(words.size()))];
    }
    return line;
}

// Lines people write again and again: greetings, signatures, stock phrases.
std::vector<std::string> phrases(Dice& dice, const std::vector<std::string>& words) {
    std::vector<std::string> out;
    // 600 phrases of 4 to 12 words each.
    for (int i = 0; i < 600; ++i)
        out.push_back(sentence(dice, words, dice.between(4, 12)));
    return out;
}

std::string bodyLine(Dice& dice, const std::vector<std::string>& words,
                     const std::vector<std::string>& stock) {
    // One line in three is fresh text; the other two repeat a stock phrase, most often a
    // low-indexed one.
    if (dice.below(3) == 0)
        return sentence(dice, words, dice.between(4, 14));
    return stock[dice.skewed(uint32_t(stock.size()))];
}

// Messages one after another, each with headers, a body, often an HTML copy of the body, quoted
// lines and sometimes an encoded attachment.
std::string mailbox(Dice& dice, const std::vector<std::string>& words,
                    const std::vector<std::string>& stock, size_t size) {
    static const char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Room for the size plus the overshoot of the last whole message before the resize below.
    text.reserve(size + 65536);
    // Whole messages are appended until size is reached; the resize then cuts the last one
    // mid-message, so the text is exactly size bytes.
    while (text.size() < size) {
        // The sender's first part comes from the first 300 words only, so senders recur.
        const std::string from = words[dice.skewed(300)] + "." + words[dice.skewed(3000)];
        const std::string day = std::to_string(dice.between(1, 28));
        text += "From " + from + "@example.org Mon Jan " + day +
                " 10:" + std::to_string(dice.between(10, 59)) + ":00 2024\n";
        for (int hop = 0; hop < 3; ++hop)
            text += "Received: from mx" + std::to_string(dice.below(4)) +
                    ".example.org (mx.example.org [10.0.0." + std::to_string(dice.below(255)) +
                    "])\n\tby mail.example.org (Postfix) with ESMTPS id " +
                    std::to_string(dice.below(1u << 30)) + "\n\tfor <me@example.org>; Mon, " + day +
                    " Jan 2024 10:00:00 +0100\n";
        text += "Message-ID: <" + std::to_string(dice.below(1u << 30)) + "@mail.example.org>\n";
        text += "From: " + from + " <" + from + "@example.org>\nTo: me@example.org\n";
        text += "Subject: " + stock[dice.skewed(uint32_t(stock.size()))] + "\n";
        text += "MIME-Version: 1.0\nX-Mailer: Opera Mail/12.16 (Linux)\n";
        text += "Content-Type: multipart/alternative; boundary=----------zw\n\n";
        text += "------------zw\nContent-Type: text/plain; charset=utf-8\n\n";
        std::vector<std::string> lines;
        for (uint32_t n = dice.between(3, 40); n > 0; --n)
            lines.push_back(bodyLine(dice, words, stock));
        // About one line in five is marked as quoted with "> ".
        for (const auto& line : lines)
            text += (dice.below(5) == 0 ? "> " : "") + line + "\n";
        // The signature is one of the first 30 stock phrases.
        text += "\n-- \n" + stock[dice.below(30)] + "\n";
        // Two messages in three repeat the same body lines as HTML, each wrapped in the same
        // styled paragraph tag.
        if (dice.below(3) > 0) {
            text += "------------zw\nContent-Type: text/html; charset=utf-8\n\n<html><body>\n";
            for (const auto& line : lines)
                text += "<p style=\"margin:0;font-family:Arial,sans-serif;font-size:10pt\">" +
                        line + "</p>\n";
            text += "</body></html>\n";
        }
        // One message in fifteen gets 20 to 200 lines of 76 random base64 characters, text that
        // compresses poorly.
        if (dice.below(15) == 0) {
            text += "------------zw\nContent-Transfer-Encoding: base64\n\n";
            for (uint32_t n = dice.between(20, 200); n > 0; --n) {
                for (int c = 0; c < 76; ++c)
                    text += base64[dice.below(64)];
                text += '\n';
            }
        }
        // The closing boundary of the multipart message.
        text += "------------zw--\n\n";
    }
    text.resize(size);
    return text;
}

std::string settings(Dice& dice, const std::vector<std::string>& words, size_t size) {
    std::string text = "[" + words[dice.skewed(200)] + "]\n";
    // Unlike the mailbox text this is not cut back, so it ends with the first whole line that
    // reaches size; one value in three is a number, and about one line in fifteen opens a new
    // section.
    while (text.size() < size) {
        text += words[dice.skewed(400)] + " " + words[dice.skewed(400)] + "=";
        text += dice.below(3) == 0 ? std::to_string(dice.below(100000))
                                   : sentence(dice, words, dice.between(1, 3));
        text += dice.below(15) == 0 ? "\n\n[" + words[dice.skewed(200)] + "]\n" : "\n";
    }
    return text;
}

std::string compressed(const std::string& text) {
    // compressBound gives the worst-case length; compress2 at level 9 writes the real length back
    // into size, which the resize then keeps.
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 9);
    out.resize(size);
    return out;
}

void put(const fs::path& path, const std::string& content, TreeFacts& facts) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement; facts count the
    // content's length, for packed files the compressed length.
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    ++facts.files;
    facts.bytes += content.size();
}

std::string twoDigits(uint32_t n) {
    // twoDigits(7) gives "07", twoDigits(12) gives "12".
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// The seeded dice and the words a tree is written with; made for a root emptied first.
struct Writer {
    Writer(const fs::path& root, uint32_t seed)
        : dice((fs::remove_all(root), seed)), words(vocabulary(dice)), stock(phrases(dice, words)) {
    }
    Dice dice;
    const std::vector<std::string> words;
    const std::vector<std::string> stock;
};

} // namespace

TreeFacts writeProfileTree(const fs::path& root, uint64_t megabytes, uint32_t seed) {
    Writer w(root, seed);
    // References into w, so every draw advances the one generator.
    auto& [dice, words, stock] = w;
    TreeFacts facts;
    uint64_t mail = 0;
    // megabytes << 20 turns megabytes into bytes: 220 gives 230686720. The loop stops once the sum
    // reaches it, so the last mailbox can pass it by up to 3000000 bytes.
    for (int i = 0; mail < (megabytes << 20); ++i) {
        const size_t size = dice.between(200000, 3000000);
        // Mailboxes are spread over nine store folders in turn: mailbox 10 goes to store1.
        const fs::path folder = root / "mail" / ("store" + std::to_string(i % 9));
        put(folder / ("mailbox" + std::to_string(i) + ".mbs"), mailbox(dice, words, stock, size),
            facts);
        mail += size;
    }
    // 320 settings files over twelve folders, each aimed at 300 to 20000 bytes.
    for (int i = 0; i < 320; ++i) {
        const fs::path folder = root / ("settings" + std::to_string(i % 12));
        put(folder / ("prefs" + std::to_string(i) + ".ini"),
            settings(dice, words, dice.between(300, 20000)), facts);
    }
    // 14 mailbox texts of 0.2 to 2 MB, written zlib-compressed, so this part is already
    // compressed.
    for (int i = 0; i < 14; ++i) {
        const std::string text = mailbox(dice, words, stock, dice.between(200000, 2000000));
        put(root / "cache" / ("packed" + std::to_string(i) + ".dat"), compressed(text), facts);
    }
    return facts;
}

TreeFacts writeMailStore(const fs::path& root, uint32_t messages, uint32_t seed) {
    Writer w(root, seed);
    auto& [dice, words, stock] = w;
    TreeFacts facts;
    for (uint32_t i = 0; i < messages; ++i) {
        // About two hundred messages a month, a few a day, each in its day's folder.
        const uint32_t month = 1 + i / 200 % 12;
        const uint32_t day = 1 + i / 7 % 28;
        const fs::path folder = root / "store" / ("account" + std::to_string(1 + i % 3)) /
                                std::to_string(2024 + i / 2400) / twoDigits(month) / twoDigits(day);
        // Files are numbered from 1, one per message.
        put(folder / (std::to_string(i + 1) + ".mbs"),
            mailbox(dice, words, stock, dice.between(100000, 140000)), facts);
    }
    // Eight index files, "0000.idx" to "0007.idx"; with the three files below, eleven files beside
    // the messages.
    for (int i = 0; i < 8; ++i)
        put(root / "index" / ("000" + std::to_string(i) + ".idx"),
            settings(dice, words, dice.between(4000, 60000)), facts);
    put(root / "accounts.ini", settings(dice, words, 3000), facts);
    put(root / "indexer.ini", settings(dice, words, 1500), facts);
    put(root / "omailbase.dat", settings(dice, words, 40000), facts);
    return facts;
}
