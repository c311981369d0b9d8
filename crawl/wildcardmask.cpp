#include "crawl/wildcardmask.h"

#include "base/text.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

constexpr int MaxStarRuns = 30;

// How many characters a match goes through between two looks at the stop flag; a text
// shorter than that is matched whatever the flag says.
constexpr qsizetype StopCheckInterval = qsizetype(1) << 16;

bool isStopped(const std::atomic<bool> *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

constexpr char16_t upperAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

} // namespace

WildcardMask::WildcardMask(const QString &mask)
    : m_mask(mask)
{
    compile();
    if (isValid())
        compileSegments();
}

WildcardMask WildcardMask::forFilter(const QString &filter)
{
    return WildcardMask(u'*' + filter + u'*');
}

QString WildcardMask::errorMessage() const
{
    // One arg() call for both, so that a "%1" or "%2" inside the mask is never filled in.
    return isValid() ? QString()
                     : u"'%1' is an invalid mask at (%2)"_s.arg(m_mask, QString::number(m_errorPosition));
}

void WildcardMask::compile()
{
    const qsizetype n = m_mask.size();
    const char16_t *mask = reinterpret_cast<const char16_t *>(m_mask.constData());
    int starRuns = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = mask[i];
        if (c == u'*' || c == u'?') {
            bool star = false;
            for (; i < n && (mask[i] == u'*' || mask[i] == u'?'); ++i) {
                if (mask[i] == u'*')
                    star = true;
                else if (!star)
                    m_tokens.push_back({Kind::AnyCharacter});
            }
            if (star) {
                if (++starRuns > MaxStarRuns)
                    return fail(i + 1);
                m_tokens.push_back({Kind::Star});
            }
            continue;
        }
        if (c != u'[') {
            m_tokens.push_back({Kind::Literal, base::toLowerAscii(c)});
            ++i;
            continue;
        }

        CharacterSet set;
        ++i;
        if (i < n && mask[i] == u'!') {
            set.complement = true;
            ++i;
        }
        bool empty = true;
        for (;;) {
            if (i >= n)
                return fail(n + 1);
            const char16_t first = mask[i];
            if (first == u']') {
                if (empty)
                    return fail(i + 1);
                ++i;
                break;
            }
            if (first == u'-')
                return fail(i + 1);
            char16_t last = first;
            if (i + 1 < n && mask[i + 1] == u'-') {
                if (i + 2 >= n)
                    return fail(n + 1);
                last = mask[i + 2];
                i += 3;
            } else {
                ++i;
            }
            const char16_t low = upperAscii(first);
            const char16_t high = upperAscii(last);
            for (char16_t code = 0; code < 256; ++code) {
                const char16_t folded = upperAscii(code);
                if (folded >= low && folded <= high)
                    set.members.set(code);
            }
            empty = false;
        }
        m_tokens.push_back({Kind::Set, 0, quint32(m_sets.size())});
        m_sets.push_back(set);
    }
}

void WildcardMask::compileSegments()
{
    for (const Token &token : m_tokens) {
        if (token.kind != Kind::Literal && token.kind != Kind::Star)
            return;
    }
    m_literalsOnly = true;
    Segment segment;
    const auto close = [this, &segment] {
        if (segment.characters.empty())
            return;
        const std::u16string &characters = segment.characters;
        std::vector<qsizetype> &fallback = segment.fallback;
        fallback.assign(characters.size(), 0);
        for (size_t i = 1, length = 0; i < characters.size(); ++i) {
            while (length > 0 && characters[i] != characters[length])
                length = size_t(fallback[length - 1]);
            if (characters[i] == characters[length])
                ++length;
            fallback[i] = qsizetype(length);
        }
        m_segments.push_back(std::move(segment));
        segment = Segment();
    };
    for (const Token &token : m_tokens) {
        if (token.kind == Kind::Star)
            close();
        else
            segment.characters += token.character;
    }
    close();
}

bool WildcardMask::matchesOne(const Token &token, char16_t character) const
{
    switch (token.kind) {
    case Kind::Literal:
        return base::toLowerAscii(character) == token.character;
    case Kind::AnyCharacter:
        return true;
    case Kind::Set: {
        const CharacterSet &set = m_sets[token.set];
        return (character < 256 && set.members.test(character)) != set.complement;
    }
    case Kind::Star:
        break;
    }
    return false;
}

bool WildcardMask::matches(QStringView text, const std::atomic<bool> *stop) const
{
    if (!isValid())
        throw InvalidMaskError(errorMessage().toStdString());
    return m_literalsOnly ? matchesSegments(text, stop) : matchesTokens(text, stop);
}

// Each run of literals between two stars is searched for where the last one ended, the
// earliest place being the best for those behind it; a run at either end of the mask
// must stand at that end of the text. The search keeps what it matched of a run when
// the next character does not fit, so no character of the text is read twice.
bool WildcardMask::matchesSegments(QStringView text, const std::atomic<bool> *stop) const
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    const auto standsAt = [s](const Segment &segment, qsizetype at) {
        for (const char16_t c : segment.characters) {
            if (base::toLowerAscii(s[at++]) != c)
                return false;
        }
        return true;
    };
    if (m_tokens.empty())
        return n == 0;
    const bool anchoredStart = m_tokens.front().kind != Kind::Star;
    const bool anchoredEnd = m_tokens.back().kind != Kind::Star;
    auto first = m_segments.cbegin();
    auto last = m_segments.cend();
    qsizetype from = 0;
    qsizetype end = n;
    if (anchoredStart && anchoredEnd && m_segments.size() == 1) // no star at all
        return qsizetype(first->characters.size()) == n && standsAt(*first, 0);
    if (anchoredStart) {
        from = qsizetype(first->characters.size());
        if (from > n || !standsAt(*first, 0))
            return false;
        ++first;
    }
    if (anchoredEnd) {
        --last;
        end = n - qsizetype(last->characters.size());
        if (end < from || !standsAt(*last, end))
            return false;
    }
    qsizetype steps = 0;
    for (; first != last; ++first) {
        const std::u16string &characters = first->characters;
        const qsizetype length = qsizetype(characters.size());
        qsizetype matched = 0;
        qsizetype i = from;
        for (; i < end && matched < length; ++i) {
            if ((++steps & (StopCheckInterval - 1)) == 0 && isStopped(stop))
                return false;
            const char16_t c = base::toLowerAscii(s[i]);
            while (matched > 0 && c != characters[size_t(matched)])
                matched = first->fallback[size_t(matched - 1)];
            if (c == characters[size_t(matched)])
                ++matched;
        }
        if (matched < length)
            return false;
        from = i;
    }
    return true;
}

bool WildcardMask::matchesTokens(QStringView text, const std::atomic<bool> *stop) const
{
    // Greedy walk that, on a mismatch, lets the last "*" seen take one more character. Every
    // other token takes exactly one character, so trying the earlier stars again could not
    // find a match that this misses.
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    const qsizetype m = qsizetype(m_tokens.size());
    qsizetype p = 0;
    qsizetype i = 0;
    qsizetype starToken = -1; // token behind the last star
    qsizetype starText = 0;   // where that star's run ends so far
    for (qsizetype steps = 1; i < n; ++steps) {
        if ((steps & (StopCheckInterval - 1)) == 0 && isStopped(stop))
            return false;
        if (p < m && m_tokens[size_t(p)].kind == Kind::Star) {
            starToken = ++p;
            starText = i;
            continue;
        }
        if (p < m && matchesOne(m_tokens[size_t(p)], s[i])) {
            ++p;
            ++i;
            continue;
        }
        if (starToken < 0)
            return false;
        p = starToken;
        i = ++starText;
        // Behind a star, skip straight to the next place where a literal can match.
        if (p < m && m_tokens[size_t(p)].kind == Kind::Literal) {
            const char16_t wanted = m_tokens[size_t(p)].character;
            while (i < n && base::toLowerAscii(s[i]) != wanted)
                ++i;
            starText = i;
        }
    }
    while (p < m && m_tokens[size_t(p)].kind == Kind::Star)
        ++p;
    return p == m;
}

} // namespace crawl
