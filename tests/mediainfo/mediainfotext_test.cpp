// The hint texts built from the streams and the content items.
#include "mediainfo/mediainfotext.h"

#include <gtest/gtest.h>

using namespace vindaro;
using namespace vindaro::mediainfo;

namespace {
// Every line break in these texts is CR LF.
const QString CRLF = QStringLiteral("\r\n");
}

TEST(MediaInfoText, StreamLinesJoinedWithoutATrailingBreak)
{
    const func::MediaType video{func::guids::MediaTypeVideo, func::FourCCGuid("YUY2"), {}, {}};
    const func::MediaType none{};
    EXPECT_EQ(StreamTextOf({}), QString());
    EXPECT_EQ(StreamTextOf({video}), QStringLiteral("Video:YUY2:Unknown"));
    // Two streams give two lines with one CRLF between them and none after the last. A default
    // MediaType reads "UnKnown :UnKnown :Unknown".
    EXPECT_EQ(StreamTextOf({video, none}), QStringLiteral("Video:YUY2:Unknown") + CRLF + QStringLiteral("UnKnown :UnKnown :Unknown"));
}

TEST(MediaInfoText, ContentLinesInTheirOrderEmptyValuesIncluded)
{
    EXPECT_EQ(ContentTextOf({}), QString());
    // A nullopt item writes no line, but an empty string still writes its label and its CRLF.
    // Unlike stream text, every content line ends with CRLF.
    EXPECT_EQ(ContentTextOf({std::nullopt, QStringLiteral(""), std::nullopt, std::nullopt}), QStringLiteral("タイトル:") + CRLF);
    EXPECT_EQ(ContentTextOf({QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("D")}),
              QStringLiteral("作者:A") + CRLF + QStringLiteral("タイトル:T") + CRLF + QStringLiteral("著作権:C") + CRLF
                  + QStringLiteral("内容:D") + CRLF);
}

TEST(MediaInfoText, HintOnlyWhileAGraphHoldsANamedMedium)
{
    const QString content = QStringLiteral("タイトル:T") + CRLF;
    // The hint is the medium's name and a CRLF, then the content text as given, then the stream
    // text.
    EXPECT_EQ(HintTextOf("/m/a.mp4", true, content, QStringLiteral("S1") + CRLF + QStringLiteral("S2")),
              QStringLiteral("/m/a.mp4") + CRLF + content + QStringLiteral("S1") + CRLF + QStringLiteral("S2"));
    EXPECT_EQ(HintTextOf("/m/a.mp4", true, {}, {}), QStringLiteral("/m/a.mp4") + CRLF);
    // An empty name or a false flag gives an empty hint, whatever content and streams are passed.
    EXPECT_EQ(HintTextOf("", true, content, QStringLiteral("S")), QString());
    EXPECT_EQ(HintTextOf("/m/a.rm", false, content, QStringLiteral("S")), QString());
}
