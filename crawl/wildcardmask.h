#pragma once

#include <atomic>
#include <bitset>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringView>

namespace crawl
{

// The error of matching with an ill-formed mask: "'MASK' is an invalid mask at (N)".
class InvalidMaskError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A wildcard mask, compiled once and matched against whole texts.
//
// "*" is any run of characters; in a run of wildcard characters all "*" act as one and a
// "?" behind a "*" of the same run is ignored. "?" is one character. "[...]" is one
// character of a set of single characters and ranges ("a-z"), "[!...]" of its complement;
// only characters up to U+00FF can be members. Every other character stands for itself.
// ASCII letters match without regard to case, in sets too; nothing else is folded.
//
// A mask with a "[" that is never closed, an empty set, a "-" without a character before
// it or more than 30 runs of "*" is ill-formed. Building one never fails; matching with it
// throws InvalidMaskError naming the 1-based position at which the fault was read (the end
// of the mask counting as its length plus one).
//
// A mask of literal characters and "*" alone, a filter's "*literal*" among them, matches
// in time linear in the text and the mask; one with "?" or a set takes O(text × mask) at
// worst, and a match can be stopped.
// Tested by: tst_wildcardmask
class WildcardMask
{
public:
    explicit WildcardMask(const QString &mask);

    // The mask of a filter text: "*" + FILTER + "*", so that FILTER may occur anywhere.
    static WildcardMask forFilter(const QString &filter);

    bool isValid() const { return m_errorPosition == 0; }
    QString errorMessage() const; // empty for a well-formed mask

    // Whether the whole of TEXT matches; throws InvalidMaskError for an ill-formed mask. A
    // match looks at STOP, when given, after every 65,536 characters it has gone through,
    // and once it sees it set, ends at once and finds nothing: a page that a stop cut short
    // is still judged, a long match ends with the run.
    bool matches(QStringView text, const std::atomic<bool> *stop = nullptr) const;

private:
    enum class Kind : quint8
    {
        Literal, // ASCII letters stored in lower case
        AnyCharacter,
        Set,
        Star,
    };
    struct Token
    {
        Kind kind;
        char16_t character = 0; // Literal
        quint32 set = 0;        // Set: index into m_sets
    };
    struct CharacterSet
    {
        std::bitset<256> members; // by code, letter case already folded in
        bool complement = false;
    };

    // A run of literal characters between two "*" (or an end of the mask), in lower case,
    // with the table of the search for it: for each prefix, the length of its longest
    // proper prefix that is also its suffix.
    struct Segment
    {
        std::u16string characters;
        std::vector<qsizetype> fallback;
    };

    void compile();
    void compileSegments();
    void fail(qsizetype position) { m_errorPosition = position; }
    bool matchesOne(const Token &token, char16_t character) const;
    bool matchesTokens(QStringView text, const std::atomic<bool> *stop) const;
    bool matchesSegments(QStringView text, const std::atomic<bool> *stop) const;

    QString m_mask;
    std::vector<Token> m_tokens;
    std::vector<CharacterSet> m_sets;
    qsizetype m_errorPosition = 0; // 1-based; 0 when the mask is well-formed
    // Filled for a well-formed mask of literals and "*" alone.
    bool m_literalsOnly = false;
    std::vector<Segment> m_segments;
};

} // namespace crawl
