// The web page put together: the blocks in their place, the licences at
// the top, the title and description from the intro's text (or --title),
// and an icon drawn from the picture by a GIF decoder of the page's own,
// which reads what giflib writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/page.h"
#include "content/show_gif.h"
#include "gifgen.h"

namespace {

// Composes web pages from small intros built in memory and compares the results with exact
// strings, pixels and error messages. MakeIntro joins a text and a picture into one file with a
// matching layout, and ShowGif supplies an encoded picture where the test needs a real one. File,
// layout and template then go through ComposePage, which gives back a page or fills in an error.
// The remaining tests call the steps for words, titles, GIF decoding and icons directly, with
// input from gifgen or ShowGif. The tests share only constants and helpers, so they can run in any
// order.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The two paragraphs stand directly against the blocks marker, so a test can tell that the marker,
// and nothing around it, was replaced. The line break after the doctype counts in the position
// expected for the licences.
const char kTemplate[] = "<!doctype html>\n<head>\n<!--zorvex-head-->\n</head><p>before</p><!--zorvex-blocks--><p>after</p>";

// A container of its own: "IMAGE", a text block of `text`, then `gif`.
struct Intro {
    // The offsets in `layout` count from the start of this whole file, the five bytes of "IMAGE"
    // included.
    std::vector<uint8_t> file;
    container::Layout layout;
};
Intro MakeIntro(const std::string& text, const std::vector<uint8_t>& gif) {
    Intro i;
    i.file = Bytes("IMAGE" + text);
    i.file.insert(i.file.end(), gif.begin(), gif.end());
    i.layout.slot.text_length = int32_t(text.size() + 1);  // the show reads all of it
    // The text begins behind the five letters of "IMAGE". With the text "txt" and the picture
    // "GIF;" the text lies at 5 with length 3 and the picture at 5 + 3 = 8 with length 4.
    i.layout.text_offset = 5;
    i.layout.text_length = text.size();
    i.layout.picture_offset = 5 + text.size();
    i.layout.picture_length = gif.size();
    return i;
}

// A picture in the show's layout, each pixel's entry chosen by `entry`, the
// entries' colours by `colour`.
std::vector<uint8_t> ShowGif(uint8_t (*entry)(int x, int y), void (*colour)(int e, uint8_t* rgb)) {
    // One byte per pixel, row after row, so pixel (x, y) is at y * width + x. `entry` and `colour`
    // are plain function pointers: a lambda passed for them must not capture anything.
    std::vector<uint8_t> pixels(content::kPictureWidth * content::kPictureHeight);
    for (int y = 0; y < content::kPictureHeight; ++y)
        for (int x = 0; x < content::kPictureWidth; ++x) pixels[size_t(y * content::kPictureWidth + x)] = entry(x, y);
    content::Rgb8Palette palette{};
    // Each entry takes three bytes, so `colour` gets a pointer to the red byte of entry e and may
    // write [0] to [2]; the last entry ends at byte 3 * 255 + 2 = 767.
    for (int e = 0; e < 256; ++e) colour(e, &palette[size_t(3 * e)]);
    std::string error;
    auto gif = content::EncodeReaderGif(pixels, palette, error);
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // vector. The test therefore goes on after a failure here, with an empty picture.
    EXPECT_FALSE(gif.empty()) << error;
    return gif;
}

TEST(ComposePage, PutsTheBlocksFromTheTextOnWithTheirOffsets) {
    const Intro intro = MakeIntro("txt", Bytes("GIF;"));
    std::string error;
    const auto page = content::ComposePage(kTemplate, intro.file, intro.layout, error);
    ASSERT_TRUE(page) << error;
    // The offsets are those in the file (5, and 5 + 3 = 8), while the Base64 data starts with the
    // text itself: "IMAGE" is left out, so the data's first byte is the file's byte 5.
    const std::string element =
        "<p>before</p><script id=\"zorvex-blocks\" type=\"application/octet-stream\" data-text-offset=\"5\" "
        "data-picture-offset=\"8\" data-text-length=\"3\">\n" +
        content::Base64(Bytes("txtGIF;")) + "\n</script><p>after</p>";
    EXPECT_NE(page->find(element), std::string::npos) << *page;
}

// The tune's player, held unrun in the template, stays only in the page of
// an intro that has a tune.
TEST(ComposePage, KeepsTheTunesScriptOnlyForAnIntroWithATune) {
    const std::string with_script = std::string(kTemplate) +
        "\n<script type=\"text/plain\" id=\"zorvex-tune\">\nplayer();\n</script>\n<script>page();</script>";
    const Intro intro = MakeIntro("txt", Bytes("GIF;"));
    std::string error;
    const auto silent = content::ComposePage(with_script, intro.file, intro.layout, error);
    ASSERT_TRUE(silent) << error;
    EXPECT_EQ(silent->find("zorvex-tune"), std::string::npos) << *silent;
    EXPECT_EQ(silent->find("player();"), std::string::npos);
    // One of the two line breaks around the player must go with it, since exactly one is left
    // between the paragraph and the page's own script.
    EXPECT_NE(silent->find("<p>after</p>\n<script>page();</script>"), std::string::npos) << *silent;
    // The pixels use entries 0 to 7, greys from 0 to 210. From entry 9 on e * 30 wraps in a byte
    // (270 becomes 14), which no pixel shows.
    std::vector<uint8_t> gif = ShowGif([](int x, int y) { return uint8_t((x + y) & 7); },
                                       [](int e, uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = uint8_t(e * 30); });
    const auto with_tune = container::PictureWithTune(gif, Bytes("M.K. a module"), error);
    ASSERT_TRUE(with_tune) << error;
    // The tune travels inside the picture block: the joined bytes take the place of the plain GIF,
    // and the layout has no field of its own set for them.
    const Intro tuned_intro = MakeIntro("txt", *with_tune);
    const auto tuned = content::ComposePage(with_script, tuned_intro.file, tuned_intro.layout, error);
    ASSERT_TRUE(tuned) << error;
    EXPECT_NE(tuned->find("<script type=\"text/plain\" id=\"zorvex-tune\">\nplayer();\n</script>"), std::string::npos);
}

TEST(ComposePage, NeedsAnHtmlDocumentWithOnePlaceForTheBlocksAndOneForTheHead) {
    // These are 47 bytes: 15 for the doctype, 1 line break, 6 for the opening tag, 18 for the
    // marker and 7 for the closing tag. Messages count bytes from 1, so whatever is appended
    // starts at byte 48, and behind the 20 bytes of the blocks marker at byte 68. Changing this
    // string shifts the positions expected below.
    const std::string head = "<!doctype html>\n<head><!--zorvex-head--></head>";
    const struct {
        // A std::string, as one case holds a zero byte, at which a C string would end. The order
        // of the checks shows in the cases: an empty template is refused for its blocks, not its
        // head, and the one starting with \x89 for its encoding, not its missing doctype.
        std::string page_template;
        const char* says;
    } cases[] = {
        {"<html></html>", "(no single place for the blocks)"},
        {"<!--zorvex-blocks--><!--zorvex-blocks--><!--zorvex-head-->", "(no single place for the blocks)"},
        {"", "(no single place for the blocks)"},
        {"<!--zorvex-blocks-->", "(no single place for the head)"},
        {"<!--zorvex-head--><!--zorvex-blocks--><!--zorvex-head-->", "(no single place for the head)"},
        // Nothing but the places, or random bytes around them.
        {"<!--zorvex-head--><!--zorvex-blocks-->", "(it does not start with <!doctype html>)"},
        {"\x89\xFE\x01<!--zorvex-head-->\xC3<!--zorvex-blocks-->\xFF", "(not UTF-8 text at byte 1)"},
        {head + "\xE2\x82<!--zorvex-blocks-->", "(not UTF-8 text at byte 48)"},
        {head + "<!--zorvex-blocks-->\x01\x02", "(a control character at byte 68)"},
        {head + std::string(1, '\0') + "<!--zorvex-blocks-->", "(a control character at byte 48)"},
        {"<!doctype html><!--zorvex-head--><!--zorvex-blocks-->",
         "(its place for the head is not inside its <head> element)"},
        {"<!doctype html><header><!--zorvex-head--></header><!--zorvex-blocks-->",
         "(its place for the head is not inside its <head> element)"},
        {"<!doctype html><!--zorvex-blocks--><head><!--zorvex-head--></head>",
         "(its place for the blocks is not inside its body)"},
        {head + "<body></body><!--zorvex-blocks-->", "(its place for the blocks is not inside its body)"},
    };
    // The same intro serves every case, so the template alone decides which message comes.
    const Intro intro = MakeIntro("t", Bytes("x"));
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(content::ComposePage(c.page_template, intro.file, intro.layout, error)) << c.page_template;
        EXPECT_EQ(error, std::string("not a zorvex page template ") + c.says) << c.page_template;
    }
    // The tags in any case, with attributes; tabs and line ends are text.
    std::string error;
    EXPECT_TRUE(content::CheckPageTemplate(
        "<!DocType HTML>\r\n<HEAD lang=en>\t<!--zorvex-head--></Head>\n<BODY><!--zorvex-blocks--></body>", error))
        << error;
}

TEST(ComposePage, TheLicencesFirstThenTitleDescriptionAndIconFromTheIntro) {
    // The byte \x01 is refused in a template, but in an intro's text it is a character of code
    // page 437, the smiling face that the page shows as U+263A.
    const Intro intro = MakeIntro("  GREETINGS <FROM> \"US\" & ALL \x01   OF THE CREW TO EVERY ONE OF YOU OUT THERE   ",
                                  ShowGif([](int, int) { return uint8_t(7); },
                                          [](int e, uint8_t* c) { c[0] = uint8_t(e * 30), c[1] = 20, c[2] = 250; }));
    std::string error;
    auto page = content::ComposePage(kTemplate, intro.file, intro.layout, error);
    ASSERT_TRUE(page) << error;
    // rfind with position 0 can match only at the very start, so this asks whether the page begins
    // with the doctype line.
    EXPECT_EQ(page->rfind("<!doctype html>\n", 0), 0u);
    EXPECT_EQ(page->find(content::kCreditsNote), std::string("<!doctype html>\n").size());
    // The words are looked up in the note alone; the check before has already found the whole note
    // in the page.
    for (const char* words : {"GPL-3.0-or-later", "source", "VileR", "CC BY-SA 4.0", "Px IBM BIOS", "Px IBM VGA9"})
        EXPECT_NE(content::kCreditsNote.find(words), std::string::npos) << words;
    // Blanks made one, cut at a blank, escaped, code page 437 as UTF-8.
    EXPECT_NE(page->find("<title>GREETINGS &lt;FROM&gt; &quot;US&quot; &amp; ALL \xE2\x98\xBA OF THE\xE2\x80\xA6</title>"),
              std::string::npos)
        << *page;
    // The description has room for the whole text, where the title stops after 36 characters: CREW
    // would have made it 41.
    EXPECT_NE(page->find("<meta name=\"description\" content=\"GREETINGS &lt;FROM&gt; &quot;US&quot; &amp; ALL "
                         "\xE2\x98\xBA OF THE CREW TO EVERY ONE OF YOU OUT THERE\">"),
              std::string::npos);
    EXPECT_NE(page->find("<meta property=\"og:title\" content=\"GREETINGS"), std::string::npos);
    EXPECT_NE(page->find("<link rel=\"icon\" href=\"data:image/x-icon;base64,"), std::string::npos);
    EXPECT_EQ(page->find("<!--zorvex-head-->"), std::string::npos);

    // --title instead, and a text of blanks.
    page = content::ComposePage(kTemplate, intro.file, intro.layout, error, "Our <party> intro");
    ASSERT_TRUE(page) << error;
    EXPECT_NE(page->find("<title>Our &lt;party&gt; intro</title>"), std::string::npos);
    // Neither a text without words nor an undecodable picture makes the page fail: the title falls
    // back to a fixed name and the icon to an empty data URL.
    const Intro blank = MakeIntro("      ", Bytes("not a GIF"));
    page = content::ComposePage("<!DOCTYPE html><head><!--zorvex-head--></head><!--zorvex-blocks-->", blank.file,
                                blank.layout, error);
    ASSERT_TRUE(page) << error;
    EXPECT_EQ(page->find(content::kCreditsNote), std::string("<!DOCTYPE html>").size())
        << "on a line of its own after the doctype";
    EXPECT_NE(page->find("<title>zorvex</title>"), std::string::npos);
    EXPECT_NE(page->find("<link rel=\"icon\" href=\"data:,\">"), std::string::npos) << "no icon of a damaged picture";
}

TEST(FirstWords, CutsAtABlankWithinItsCharacters) {
    const struct {
        // Input bytes are code page 437 and the result is UTF-8: \x84 becomes the two bytes of ä,
        // and \x0e the three of a double note.
        const char* text;
        // Counted after runs of blanks are made one, and without the ellipsis. "ONE  TWO   THREE"
        // with 9 has "ONE TWO T" within the limit, which goes back to the blank and gives "ONE
        // TWO" plus the ellipsis. A text that fits exactly gets none.
        size_t characters;
        const char* words;
    } cases[] = {
        {"", 10, ""},
        {"     ", 10, ""},
        {"ONE TWO", 7, "ONE TWO"},
        {"ONE TWO THREE", 7, "ONE TWO\xE2\x80\xA6"},
        {"ONE TWO THREE", 8, "ONE TWO\xE2\x80\xA6"},
        {"ONE  TWO   THREE", 9, "ONE TWO\xE2\x80\xA6"},
        {"ABCDEFGHIJKLMNOP", 5, "ABCDE\xE2\x80\xA6"},  // no blank to cut at
        {"\x84\x94\x81 \x0e", 10, "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x99\xAB"},
    };
    for (const auto& c : cases) EXPECT_EQ(content::FirstWords(c.text, c.characters), c.words) << c.text;
}

TEST(CheckTitle, OneLineOfUpTo200Bytes) {
    std::string error;
    // A title is UTF-8 already, unlike the intro's text, and its limit is in bytes: ü takes two of
    // the 200 and € three.
    EXPECT_TRUE(content::CheckTitle("Ünsere Grüße €", error));
    EXPECT_TRUE(content::CheckTitle(std::string(200, 'x'), error));
    // \xC0\xAF is an overlong form of the slash, which UTF-8 forbids, and \xe9 opens a three-byte
    // character that never comes. A tab is refused here although a template may hold one.
    for (const std::string& bad : {std::string(), std::string(201, 'x'), std::string("two\nlines"), std::string("\t"),
                                   std::string("bad\xffutf8"), std::string("caf\xe9"), std::string("\xC0\xAF"),
                                   std::string("   ")}) {
        EXPECT_FALSE(content::CheckTitle(bad, error)) << bad;
        EXPECT_EQ(error.rfind("--title wants ", 0), 0u) << error;
    }
}

TEST(DecodeGif, ReadsWhatGiflibWrites) {
    struct Case {
        const char* what;
        gifgen::Picture picture;
    };
    std::vector<Case> cases;
    // Colour tables of 2, 4, 32 and 256 entries, so that the codes start at different widths.
    for (int bits : {1, 2, 5, 8}) {
        gifgen::Picture p;
        p.bits = bits;
        p.content = gifgen::Content::Noise;
        p.seed = uint32_t(bits);
        cases.push_back({"noise", p});
    }
    gifgen::Picture interlaced;
    // Interlaced rows come in four passes. With 197 rows these hold 25, 25, 49 and 98 rows, and
    // the last three rows of the screen stay uncovered.
    interlaced.interlaced = true;
    interlaced.height = 197;  // passes of uneven length
    cases.push_back({"interlaced", interlaced});
    gifgen::Picture placed;
    placed.left = 300;  // partly off the screen
    placed.top = 10;
    placed.width = 40;
    placed.height = 30;
    placed.content = gifgen::Content::Stripes;
    cases.push_back({"placed", placed});
    for (const Case& c : cases) {
        const std::vector<uint8_t> pixels = gifgen::make_pixels(c.picture);
        const std::vector<uint8_t> colors = gifgen::make_colors(c.picture.bits, c.picture.seed);
        content::GifPixels got;
        ASSERT_TRUE(content::DecodeGif(gifgen::encode(c.picture, pixels, colors), got)) << c.what;
        ASSERT_EQ(got.width, 320);
        ASSERT_EQ(got.height, 200);
        // Differences are counted and reported once, as a check for each of the 64000 pixels could
        // flood the output.
        int differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // Screen coordinates turned into those of the image. For the placed picture column
                // 300 is its column 0 and column 319 its column 19; its other 20 columns fall off
                // the screen. Pixels outside the image must be entry 0.
                const int ix = x - c.picture.left, iy = y - c.picture.top;
                const bool inside = ix >= 0 && iy >= 0 && ix < c.picture.width && iy < c.picture.height;
                const uint8_t want = inside ? pixels[size_t(iy * c.picture.width + ix)] : 0;
                differ += got.pixels[size_t(y * 320 + x)] != want;
            }
        EXPECT_EQ(differ, 0) << c.what;
        // Only as many bytes as the file's own table has are compared; what the decoder puts in
        // the palette after them is left open.
        EXPECT_TRUE(std::equal(colors.begin(), colors.end(), got.palette.begin())) << c.what;
    }
}

TEST(DecodeGif, ADeferredClearAndDamagedData) {
    // A stream that goes on with a full table.
    gifgen::Picture p;
    p.content = gifgen::Content::Noise;
    const std::vector<uint8_t> pixels = gifgen::make_pixels(p);
    gifgen::Parts parts;
    parts.colors = gifgen::make_colors(8, 1);
    // Noise soon fills the 4096 codes a GIF can have. With no clear code then, the decoder must
    // add no more entries and go on reading 12-bit codes; with none at the start, it must have its
    // table ready beforehand.
    parts.image_data = gifgen::lzw_encode(pixels, 8, {.leading_clear = false, .clear_when_full = false});
    content::GifPixels got;
    ASSERT_TRUE(content::DecodeGif(gifgen::assemble(parts), got));
    EXPECT_TRUE(got.pixels == pixels);

    // As the show draws it: a code past the table ends the picture where it
    // stands, the pixels before it placed; a first code that is no colour
    // places none, and neither does a cut header or a missing image.
    parts.image_data = gifgen::pack_codes({256, 1, 300}, 8);
    // With 8-bit colours 256 clears the table, 257 ends the data and 258 is the first free code.
    // After the single colour 1 the next code can be at most 258, so 300 stops the picture with
    // one pixel placed and the other 63999 at 0.
    ASSERT_TRUE(content::DecodeGif(gifgen::assemble(parts), got));
    EXPECT_EQ(got.pixels[0], 1);
    EXPECT_EQ(std::count(got.pixels.begin(), got.pixels.end(), 0), 320 * 200 - 1);
    // Straight after a clear only a colour, 0 to 255, can follow; 258 has no earlier string to
    // build on.
    parts.image_data = gifgen::pack_codes({256, 258}, 8);
    EXPECT_FALSE(content::DecodeGif(gifgen::assemble(parts), got));
    std::vector<uint8_t> gif = gifgen::encode(p);
    // The signature and screen fields take 13 bytes, the table 768 and the image's header 10. The
    // cuts fall inside the signature, before the table, inside the image's header, and just after
    // the code size byte, where no data follows.
    for (size_t cut : {size_t(5), size_t(13), size_t(13 + 768 + 4), size_t(13 + 768 + 11)})
        EXPECT_FALSE(content::DecodeGif(std::vector<uint8_t>(gif.begin(), gif.begin() + ptrdiff_t(cut)), got)) << cut;
    // A screen larger than the page: the part the page shows.
    gifgen::Picture large;
    large.screen_width = 640;
    large.width = 640;
    large.content = gifgen::Content::Noise;
    const std::vector<uint8_t> wide = gifgen::make_pixels(large);
    ASSERT_TRUE(content::DecodeGif(gifgen::encode(large, wide, gifgen::make_colors(8, 0)), got));
    ASSERT_EQ(got.width, 320);
    ASSERT_EQ(got.height, 200);
    // Every 37th row is compared, from 0 to 185. The rows are 320 apart in the result and 640
    // apart in the source, so a decoder mixing up the two widths fails from the second one on.
    for (int y = 0; y < 200; y += 37)
        EXPECT_TRUE(std::equal(got.pixels.begin() + y * 320, got.pixels.begin() + y * 320 + 320, wide.begin() + y * 640))
            << y;
}

TEST(PictureIcon, TheMiddleSquareOfThePictureAsTheScreenShowsIt) {
    // Red on the left half of the middle square, blue on the right, green
    // outside it (columns 0..39 and 280..319): the icon never shows green.
    const std::vector<uint8_t> gif = ShowGif(
        [](int x, int) { return uint8_t(x < 40 || x >= 280 ? 2 : x < 160 ? 0 : 1); },
        [](int e, uint8_t* c) {
            // Each of the three entries lights one channel only, so a colour from the wrong place
            // or a swapped channel shows at once.
            c[0] = e == 0 ? 200 : 0, c[1] = e == 2 ? 255 : 0, c[2] = e == 1 ? 180 : 0;
        });
    const std::vector<uint8_t> icon = content::PictureIcon(gif);
    // The 6-byte icon header, one 16-byte directory entry, a 40-byte bitmap header, 16 x 16 pixels
    // of three bytes, and a mask of 16 rows of 4 bytes: 894 in all.
    ASSERT_EQ(icon.size(), 6u + 16 + 40 + 16 * 16 * 3 + 16 * 4);
    EXPECT_EQ(icon[2], 1);   // an icon
    EXPECT_EQ(icon[4], 1);   // of one image
    EXPECT_EQ(icon[6], 16);  // 16 x 16
    EXPECT_EQ(icon[12], 24);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            // The pixels start at 6 + 16 + 40 = 62. A row is 48 bytes, a multiple of four, so it
            // needs no padding. A bitmap stores its bottom row first, which makes no difference
            // here as all rows are alike.
            const uint8_t* bgr = &icon[size_t(62 + (row * 16 + col) * 3)];
            // Blue comes first in a bitmap. The square's 240 columns give 15 to each icon pixel,
            // so icon column 8 starts at 40 + 8 * 15 = 160, just where red turns to blue.
            const std::vector<uint8_t> want = col < 8 ? std::vector<uint8_t>{0, 0, 200} : std::vector<uint8_t>{180, 0, 0};
            EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 3), want) << row << "," << col;
        }
    EXPECT_TRUE(content::PictureIcon(Bytes("GIF87a")).empty());
}

}  // namespace
