#include "crawl/wildcardmask.h"

#include "base/text.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

constexpr int MaxStarRuns = 30;

constexpr char16_t upperAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

} // namespace

WildcardMask::WildcardMask(const QString &mask)
    : m_mask(mask)
{
    compile();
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

bool WildcardMask::matches(QStringView text) const
{
    if (!isValid())
        throw InvalidMaskError(errorMessage().toStdString());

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
    while (i < n) {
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
