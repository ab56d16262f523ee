// The XML limits check against TinyXML itself: on texts made of the pieces
// where a byte-level reading can lose step with TinyXML's parser, the check
// must find exactly the elements and attributes that TinyXML builds.
#include "packages/XmlGuard.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The deepest element and the most attributes on one element in what TinyXML
// built; it links every element that it began, also when its parse then
// failed, so these are what its parser went through.
struct Built {
    unsigned depth = 0;
    unsigned attributes = 0;
};

void Measure(const TiXmlNode* node, unsigned depth, Built* built)
{
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        const TiXmlElement* element = child->ToElement();
        if (!element)
            continue;
        built->depth = std::max(built->depth, depth + 1);
        unsigned attributes = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            ++attributes;
        built->attributes = std::max(built->attributes, attributes);
        Measure(element, depth + 1, built);
    }
}

// Random texts of markup pieces, among them every piece that TinyXML reads
// unlike the XML standard. Attribute names are never repeated, since TinyXML
// stops at a repeated name where the check, on the safe side, counts on.
class PieceMaker {
public:
    explicit PieceMaker(unsigned seed) : m_rng(seed) {}

    std::string Text()
    {
        static const char* const kStarts[] = {"", "", "\xEF\xBB\xBF", "<?xml version='1.0'?>",
                                              "<?xml version='1.0' encoding='UTF-8'?>",
                                              "<?xml encoding='latin1'?>", "<?xml encoding='&#85;TF-8'?>"};
        std::string out = Pick(kStarts);
        const int pieces = Below(60) + 1;
        for (int i = 0; i < pieces; ++i)
            out += Piece();
        return out;
    }

private:
    template <size_t N>
    const char* Pick(const char* const (&list)[N])
    {
        return list[Below(static_cast<int>(N))];
    }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::string Value()
    {
        static const char* const kParts[] = {"v", "<", ">", "/", "&#x", "&#", ";", "x;", "&lt;", "&", "\xE4",
                                             "\xC3", "'", "\"", " ", "-->", "<a>"};
        std::string out;
        for (int i = Below(4); i > 0; --i)
            out += Pick(kParts);
        return out;
    }

    std::string Attributes()
    {
        std::string out;
        for (int i = Below(5); i > 0; --i) {
            const std::string name = " n" + std::to_string(m_names++);
            switch (Below(3)) {
            case 0:
                out += name + "='" + Value() + "'";
                break;
            case 1:
                out += name + "=\"" + Value() + "\"";
                break;
            default:
                out += name + "=v";
                break;
            }
        }
        return out;
    }

    std::string Piece()
    {
        static const char* const kText[] = {"x", " ", "\n", "&#x", "&#", ";", "x;", "&lt;", "&", "\xE4", "\xC3",
                                            "\xF0", "\xEF\xBB\xBF", "<", ">", "/", "'", "\"", "]]>", "-->", "?>",
                                            "<!--", "<![CDATA[", "<?pi", "<!DOCTYPE d", "<?xml", "< a>", "<_"};
        const std::string name = "e" + std::to_string(Below(3));
        switch (Below(8)) {
        case 0:
        case 1:
            return "<" + name + Attributes() + ">";
        case 2:
            return "</" + name + ">";
        case 3:
            return "<" + name + Attributes() + "/>";
        case 4:
            return "</" + name + " >";
        default:
            return Pick(kText);
        }
    }

    std::mt19937 m_rng;
    int m_names = 0;
};

TEST(CheckXmlLimits, FindsWhatTinyXmlBuilds)
{
    const XmlLimits limits = {1024 * 1024, 3, 2};
    const std::string cutSequence = "Error document ends inside a UTF-8 sequence.";
    PieceMaker maker(20261215);
    int refused = 0, accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = maker.Text();
        const std::string verdict = CheckXmlLimits(text.c_str(), limits);
        if (verdict == cutSequence)
            continue;  // TinyXML would read behind the text
        TiXmlDocument document;
        // Zeros behind the text keep a parser that steps over the end inside
        // this test's memory.
        const std::string padded = text + std::string(8, '\0');
        document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        Built built;
        Measure(&document, 0, &built);
        const bool past = built.depth > limits.maxDepth || built.attributes > limits.maxAttributes;
        ASSERT_EQ(!verdict.empty(), past) << "round " << round << ": check '" << verdict << "', TinyXML built "
                                          << built.depth << " levels and " << built.attributes
                                          << " attributes from:\n"
                                          << text;
        (verdict.empty() ? accepted : refused)++;
    }
    // Both outcomes must have been tried often enough to mean something.
    EXPECT_GT(refused, 1000);
    EXPECT_GT(accepted, 1000);
}

struct VerdictCase {
    const char* what;
    std::string text;
    std::string verdict;
};

TEST(CheckXmlLimits, NamesTheLimitThatRefusesTheText)
{
    const XmlLimits limits = {40, 2, 1};
    const VerdictCase cases[] = {
        {"within every limit", "<a x='1'><b/></a>", ""},
        {"41 bytes", "<a>" + std::string(34, 'x') + "</a>", "Error document larger than 40 bytes."},
        {"exactly 40 bytes", "<a>" + std::string(33, 'x') + "</a>", ""},
        {"three levels", "<a><b><c/></b></a>", "Error elements nested more than 2 deep."},
        {"two attributes", "<a x='1' y='2'/>", "Error more than 1 attributes on one element."},
        {"a UTF-8 lead byte at the end", "\xEF\xBB\xBF<a>\xE4", "Error document ends inside a UTF-8 sequence."},
        {"the same byte outside UTF-8", "<?xml encoding='GBK'?><a>\xE4", ""},
        {"empty", "", ""},
    };
    for (const VerdictCase& c : cases)
        EXPECT_EQ(CheckXmlLimits(c.text.c_str(), limits), c.verdict) << c.what;
}

} // namespace
