// Older project files: a hand-made fixture with every rule converted and read back as a project document;
// the value rules case by case; failures and hostile files write nothing and never crash.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <random>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "works/works_converter_clw1.h"
#include "works/works_error.h"
#include "works/works_file.h"
#include "works/works_legacy_file.h"
#include "works/works_xml.h"

namespace {

using namespace cutloom;

// The two halves of a uid that the older format can store as an attribute, with kG1 as its name
// and kG2 as its value. A brace cannot start an XML name, so such text has to go through
// repairUidElements before it is parsed. The expected uid is then both halves joined, kG1 first.
// One half is in upper case and the other in lower case, so a change of case would show.
const char* const kG1 = "{0A1B2C3D-1111-2222-3333-444455556666}";
const char* const kG2 = "{abcdef01-aaaa-bbbb-cccc-ddddeeeeffff}";

// A timeline object of the older format.
std::string object(const std::string& type, const std::string& uid, const std::string& url,
                   const std::string& extra, const std::string& values, const std::string& user) {
    // The uid comes in as a whole element, not as its text, so a caller can hand over an empty or
    // a malformed one. Nothing is escaped here: each argument has to be markup or text that may
    // stand in XML as it is.
    return "<Object><type>" + type + "</type><url>" + url + "</url>" + uid + extra + "<dobj_user>" + user +
           "</dobj_user><values>" + values + "</values></Object>";
}
// Picture geometry shared by the visual objects. The rotation of -89.5 lies exactly between two
// whole degrees, so the expected -90 pins which way a negative half is rounded. Alpha 200 and z 5
// are expected to come through unchanged.
std::string visual(const char* rect = "x:0;y:0;w:100;h:50", const char* pos = "x:0;y:0") {
    return std::string("<rect>") + rect + "</rect><pos>" + pos +
           "</pos><zvalue>5</zvalue><alpha>200</alpha>"
           "<rotate>-89.5</rotate>";
}

// Builds a whole older project as text. Timeline items name an object by its buddy_uid (kv), while
// the converted slice carries the object's uid (v1), so the two are kept different on purpose in
// the checks. The canvas is the one parameter; other variants are made by editing the returned
// string, which ties them to the exact spelling used here.
std::string fixture(const std::string& canvas = "x:0;y:0;w:200;h:100") {
    // Start and duration count in tens of milliseconds, while mv_cut_pos and mv_duration count in
    // single ones. So 100 and 50 become 1000 and 500 ms, but 1000 and 10000 stay as they are. The
    // volume of 200 lies above the expected ceiling of 128.
    const std::string video =
        object("0", "<uid>v1</uid>", "/m/clip.mp4", visual(),
               "<buddy_uid>[qstr]kv</buddy_uid><volume>[i]200</volume><silence>[b]true</silence>"
               "<clipRect>[rectf]x:1;y:2;w:3;h:4</clipRect>",
               "<startPts>100</startPts><duration>50</duration><mv_cut_pos>1000</"
               "mv_cut_pos><mv_duration>10000</mv_duration>");
    // The right-hand transition names its partner by uid (i2), not by buddy_uid (ki2). Its dur and
    // width feed the ratio and the start time that are worked out in the checks below.
    const std::string image1 = object(
        "2", "<uid>i1</uid>", "/m/a.png", visual(),
        "<buddy_uid>[qstr]ki1</buddy_uid><transit.right>[map]{map}name:[qstr]clip.fade;dur:[i]10;to:[qstr]i2;"
        "width:[i]4</transit.right>",
        "<startPts>0</startPts><duration>100</duration>");
    // The left-hand transition has an empty "to", so the converted one is expected to have an
    // empty source and this slice as its target.
    const std::string image2 = object(
        "2", "<uid>i2</uid>", "/m/b.png", visual(),
        "<buddy_uid>[qstr]ki2</buddy_uid><transit.left>[map]{map}name:[qstr]over.x;dur:[i]10;to:[qstr];"
        "width:[i]2</transit.left>",
        "<startPts>100</startPts><duration>100</duration>");
    // The uid element is there but empty, which makes the converter invent an identifier. The
    // timeline still finds the object, since the lookup goes by km.
    const std::string music = object("1", "<uid></uid>", "/m/song.mp3", "", "<buddy_uid>[qstr]km</buddy_uid>",
                                     "<startPts>0</startPts><duration>30</duration><mv_cut_pos>0</mv_cut_pos>"
                                     "<mv_duration>3000</mv_duration>");
    // A volume below zero, expected to be raised to 0.
    const std::string mic = object("4", "<uid>a1</uid>", "/m/voice.wav", "",
                                   "<buddy_uid>[qstr]ka</buddy_uid><volume>[i]-5</volume>",
                                   "<startPts>0</startPts><duration>10</duration><mv_cut_pos>0</mv_cut_pos>"
                                   "<mv_duration>100</mv_duration>");
    // The values hold no content element, so the slice is expected to get the default sentence.
    // The colour is stored without a "#", which the conversion adds.
    const std::string text =
        object("3", "<uid>t1</uid>", "[text]", visual(),
               "<buddy_uid>[qstr]kt</buddy_uid><font>[font]DejaVu Sans,20,-1,5,75,0,1,0,0,0"
               "</font><color>[color]FF8000</color>",
               "<startPts>0</startPts><duration>100</duration>");
    // The buddy_uid is written as the joined text, while the uid and the timeline item use the
    // malformed attribute form. The item can match this object only if the repair yields exactly
    // kG1 followed by kG2 in both places.
    const std::string repaired =
        object("0", std::string("<uid ") + kG1 + "=\"" + kG2 + "\"/>", "/m/g.mp4", visual(),
               std::string("<buddy_uid>[qstr]") + kG1 + kG2 + "</buddy_uid>",
               "<startPts>0</startPts><duration>10</duration><mv_cut_pos>0</mv_cut_pos>"
               "<mv_duration>100</mv_duration>");
    // The tree holds the edge cases of the lookup: a first video group that the second one
    // replaces, a key that no object has, an item with no uid at all, and a group of unknown type
    // 7 that must add no track. The version stands on the resource model alone, so erasing that
    // one attribute is enough for the failure case further down.
    return std::string("<KivoMVEditor archive=\"1\"><Preview><ViewInfo><canvas_rect>") + canvas +
           "</canvas_rect></ViewInfo><ViewModel><KivoSceneModel><ObjectMgr>" + video + image1 + image2 +
           music + mic + text + repaired +
           "</ObjectMgr></KivoSceneModel></ViewModel></Preview>"
           "<Resource><ViewModel><KivoSceneModel version=\"1.0.1\"><ObjectMgr>"
           "<Object><type>0</type><uuid>m1</uuid><url>/m/clip.mp4</url></Object>"
           "<Object><type>3</type><name>A&amp;B</name><values><color>[color]00FF00</color><content>x</"
           "content>"
           "<font>[font]DejaVu Sans,12,-1,5,50,1,0,0,0,0</font></values></Object>"
           "<Object><type>9</type></Object>"
           "</ObjectMgr></KivoSceneModel></ViewModel></Resource>"
           "<TimeLine><PosCtrl><Tree>"
           "<Group type=\"0\"><Row><Item><uid>never</uid></Item></Row></Group>"
           "<Group type=\"0\"><Row><Item><uid>kv</uid></Item><Item><uid>nobody</uid></Item></Row>"
           "<Row><Item>" +
           std::string("<uid ") + kG1 + "=\"" + kG2 + "\"/>" +
           "</Item><Item/></Row></Group>"
           "<Group type=\"2\"><Row><Item><uid>ki1</uid></Item><Item><uid>ki2</uid></Item></Row></Group>"
           "<Group type=\"1\"><Row><Item><uid>km</uid></Item></Row></Group>"
           "<Group type=\"4\"><Row><Item><uid>ka</uid></Item></Row></Group>"
           "<Group type=\"3\"><Row><Item><uid>kt</uid></Item></Row></Group>"
           "<Group type=\"7\"><Row><Item><uid>kv</uid></Item></Row></Group>"
           "</Tree></PosCtrl></TimeLine></KivoMVEditor>";
}

// The converted document of a legacy text, and the warnings.
struct Converted {
    // An xml_document cannot be copied, which is why the result travels behind a pointer. Nodes
    // taken from it are mere handles and are valid as long as that pointer lives.
    pugi::xml_document doc;
    // Filled by the converter for input that it skips and carries on from.
    std::vector<std::string> warnings;
};
// Takes the steps in the order an older file needs: repair the text, parse it, convert it. A
// failed parse is recorded with EXPECT, because ASSERT cannot be used in a function that returns a
// value, so the conversion still runs on whatever was parsed.
std::unique_ptr<Converted> convert(const std::string& legacyText) {
    auto result = std::make_unique<Converted>();
    const std::string text = WorksConverterClw1::repairUidElements(legacyText);
    pugi::xml_document legacy;
    EXPECT_TRUE(legacy.load_buffer(text.data(), text.size()));
    WorksConverterClw1::convert(legacy, result->doc, &result->warnings);
    return result;
}
std::string at(const pugi::xml_node& node, const char* query) {
    const pugi::xpath_node found = node.select_node(query);
    return found ? found.node().text().get() : std::string("<none>");
}

TEST(WorksLegacy, AFixtureWithEveryRuleConvertsIntoAProjectDocument) {
    const auto out = convert(fixture());
    const pugi::xml_node root = out->doc.child("KivoEdit");
    // A missing root stops the test here; otherwise every later check would fail for the same
    // reason.
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.attribute("Version").value(), "1.0.0");
    EXPECT_STREQ(root.attribute("Archived").value(), "1");
    EXPECT_EQ(at(root, "Render/scene/width"), "200");
    EXPECT_EQ(at(root, "Render/scene/height"), "100");

    // Materials: media, a template read as text, an empty one for an unknown code.
    const pugi::xpath_node_set materials = root.select_nodes("Resource/MaterialData");
    // The count is asserted because the next lines index into the set.
    ASSERT_EQ(materials.size(), 3u);
    // The object has no name element, so the name is expected to be the last part of its url.
    EXPECT_EQ(at(materials[0].node(), "name"), "clip.mp4");
    EXPECT_EQ(at(materials[0].node(), "type"), "2");
    EXPECT_EQ(at(materials[1].node(), "name"), "A&B");
    EXPECT_EQ(at(materials[1].node(), "color"), "#00FF00");
    EXPECT_EQ(at(materials[1].node(), "font"), "DejaVu Sans,12,-1,5,50,1,0,0,0,0");
    // The unknown code still leaves an empty element, which keeps the number and order of the
    // materials.
    EXPECT_FALSE(materials[2].node().first_child());

    // Tracks in the order video, image, music, audio, text; the second video group wins.
    const pugi::xpath_node_set tracks = root.select_nodes("Timeline/classify");
    // Two rows of the second video group plus one row each for image, music, audio and text make
    // six. The replaced video group and the group of type 7 add nothing.
    ASSERT_EQ(tracks.size(), 6u);
    // Rows count from -1 for the first one of a kind, so the second video row is 0.
    EXPECT_STREQ(tracks[0].node().attribute("row").value(), "-1");
    EXPECT_STREQ(tracks[1].node().attribute("row").value(), "0");
    const pugi::xml_node video = tracks[0].node().child("sourceItem");
    EXPECT_EQ(at(video, "uuid"), "v1");
    // The stored 100 is 1000 ms, and at 30 frames a second 1000 * 30 / 1000 = 30.
    EXPECT_EQ(at(video, "start"), "30");     // 1000 ms
    EXPECT_EQ(at(video, "duration"), "15");  // 500 ms
    EXPECT_EQ(at(video, "offset"), "30");
    EXPECT_EQ(at(video, "originalduraion"), "300");
    EXPECT_EQ(at(video, "volume"), "128");
    EXPECT_EQ(at(video, "mute"), "true");
    EXPECT_EQ(at(video, "previewRect"), "x: -50, y: -25, width: 100, height: 50");
    EXPECT_EQ(at(video, "roration"), "-90");
    EXPECT_EQ(at(video, "clipRect"), "x: 1, y: 2, width: 3, height: 4");
    EXPECT_EQ(at(video, "transparent"), "200");
    EXPECT_EQ(at(video, "z"), "5");
    EXPECT_FALSE(video.next_sibling("sourceItem")) << "a key without an object writes nothing";
    EXPECT_EQ(at(tracks[1].node(), "sourceItem/uuid"), std::string(kG1) + kG2) << "the repaired uid's text";
    // Just one warning for the whole fixture, although its tree also holds a key without an object
    // and a group of unknown type.
    ASSERT_EQ(out->warnings.size(), 1u);
    EXPECT_EQ(out->warnings[0], "parse clw1 error at /KivoMVEditor/TimeLine/PosCtrl/Tree/Group/Row/Item");

    EXPECT_EQ(tracks[2].node().select_nodes("sourceItem").size(), 2u);
    EXPECT_EQ(at(tracks[3].node(), "sourceItem/type"), "16");
    const std::string musicUuid = at(tracks[3].node(), "sourceItem/uuid");
    // A UUID has 36 characters with its dashes, and the two braces make 38. The value itself is
    // new on each run, so only its length can be checked.
    EXPECT_EQ(musicUuid.size(), 38u) << "an empty uid gets a new braced one: " << musicUuid;
    EXPECT_EQ(at(tracks[4].node(), "sourceItem/volume"), "0");
    const pugi::xml_node text = tracks[5].node().child("sourceItem");
    EXPECT_EQ(at(text, "font"), "DejaVu Sans,20,-1,5,75,0,1,0,0,0");
    EXPECT_EQ(at(text, "color"), "#FF8000");
    EXPECT_EQ(at(text, "content"), "鼠标双击我,修改文字");
    EXPECT_EQ(at(text, "subtitle"), "true");

    // Transitions: the right one of i1 (width 10-4-1 = 5) and the left one of i2 with no "from".
    const pugi::xpath_node_set trans = root.select_nodes("Timeline/Trans/TransItem");
    ASSERT_EQ(trans.size(), 2u);
    EXPECT_EQ(at(trans[0].node(), "name"), "clip_fade");
    EXPECT_EQ(at(trans[0].node(), "ratio"), "5");
    // The stored 10 is again in tens of milliseconds. In spite of its name the element holds 100
    // milliseconds, not frames.
    EXPECT_EQ(at(trans[0].node(), "durationframe"), "100");
    // 950 ms is 28.5 frames, so the expected 28 shows that the fraction is cut off and not rounded
    // up.
    EXPECT_EQ(at(trans[0].node(), "startframe"), "28");  // (0 + 100 - 5) * 10 = 950 ms
    EXPECT_EQ(at(trans[0].node(), "fromUUid"), "i1");
    EXPECT_EQ(at(trans[0].node(), "toUUid"), "i2");
    EXPECT_EQ(at(trans[1].node(), "name"), "over_x");
    EXPECT_EQ(at(trans[1].node(), "fromUUid"), "");
    EXPECT_EQ(at(trans[1].node(), "startframe"), "30");  // i2 starts at 1000 ms

    // What the converter writes, the project reader reads.
    std::ostringstream printed;
    out->doc.save(printed, "  ", pugi::format_indent | pugi::format_no_declaration);
    const WorksDocument document = parseWorksXml(printed.str());
    EXPECT_TRUE(document.archived);
    EXPECT_EQ(document.transitions.size(), 2u);
}

TEST(WorksLegacy, ValueRulesCaseByCase) {
    // A trailing ";" in the canvas: no Render and no Timeline, the materials still.
    const auto noCanvas = convert(fixture("x:0;y:0;w:1280;h:720;"));
    const pugi::xml_node root = noCanvas->doc.child("KivoEdit");
    EXPECT_FALSE(root.child("Render"));
    EXPECT_FALSE(root.child("Timeline"));
    EXPECT_TRUE(root.child("Resource"));
    // The converted document is a temporary that lives to the end of this statement, long enough
    // for at() to copy the text out.
    EXPECT_EQ(at(convert(fixture("x:0;y:0;w:1280;h:720"))->doc, "KivoEdit/Render/scene/width"), "1280");

    struct Case {
        const char* volume;
        const char* expected;
    };
    // 200 is lowered to 128, -5 is raised to 0, 64 lies inside the range and passes unchanged, and
    // the unreadable "x" falls back to 128.
    for (const Case& c :
         {Case{"[i]200", "128"}, Case{"[i]-5", "0"}, Case{"[i]x", "128"}, Case{"[i]64", "64"}}) {
        // A second dialect of the format: object and group types are words instead of numbers, the
        // scene and the tree carry version 1.2.0, and the buddy_uid has no "[qstr]" prefix. There
        // is no Resource part either, so the conversion must manage without one.
        const std::string legacy =
            "<KivoMVEditor><Preview><ViewInfo><canvas_rect>x:0;y:0;w:10;h:10</canvas_rect></"
            "ViewInfo><ViewModel>"
            "<KivoSceneModel version=\"1.2.0\"><ObjectMgr>" +
            object("music", "<uid>u</uid>", "/s.mp3", "",
                   std::string("<buddy_uid>k</buddy_uid><volume>") + c.volume + "</volume>",
                   "<startPts>0</startPts><duration>1</duration><mv_cut_pos>0</mv_cut_pos>"
                   "<mv_duration>1</mv_duration>") +
            "</ObjectMgr></KivoSceneModel></ViewModel></Preview><TimeLine><PosCtrl><Tree version=\"1.2.0\">"
            "<Group type=\"music\"><Row><Item><uid>k</uid></Item></Row></Group></Tree></PosCtrl></TimeLine>"
            "</KivoMVEditor>";
        // Selecting the track by type 16 also checks that the word "music" leads to the same kind
        // as the number 1 does in the fixture.
        EXPECT_EQ(at(convert(legacy)->doc, "KivoEdit/Timeline/classify[@type='16']/sourceItem/volume"),
                  c.expected)
            << c.volume;
    }
}

// Failures raise and write nothing; a name taken twice gets the next free " (n)".
TEST(WorksLegacy, FailuresWriteNothingAndNamesNeverReplaceAFile) {
    QTemporaryDir dir;
    const auto file = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    // Sets the length of the transition from i1 to 0. Should the fixture's wording change, find()
    // returns npos and replace() throws, so the case cannot quietly turn into a test of an
    // unchanged file.
    const std::string zeroTransition = [] {
        std::string text = fixture();
        const std::string from = "dur:[i]10;to:[qstr]i2";
        text.replace(text.find(from), from.size(), "dur:[i]0;to:[qstr]i2");
        return text;
    }();
    const std::string noVersion = [] {
        std::string text = fixture();
        const std::string from = " version=\"1.0.1\"";
        text.erase(text.find(from), from.size());
        return text;
    }();
    std::string deep;
    // 200000 opening tags and no closing one, so the text is malformed as well as deep. It must
    // end in the same error as the others and not exhaust the stack.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    struct Case {
        const char* what;
        std::string text;
    };
    for (const Case& c :
         {Case{"not xml", "<KivoMVEditor><oops>"}, Case{"other root", "<KivoEdit Version=\"1.0.0\"/>"},
          Case{"no resource version", noVersion}, Case{"transition of no length", zeroTransition},
          Case{"deep nesting", "<KivoMVEditor>" + deep}, Case{"empty", ""}}) {
        SCOPED_TRACE(c.what);
        // Each case reuses one file name, so the folder holds a single file whatever the number of
        // cases; the count below relies on that.
        saveWorksFile(file("bad.clw"), c.text);
        EXPECT_THROW(convertLegacyWorks(file("bad.clw")), WorksError);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "nothing written beside it";
    }

    // Both the plain target name and " (1)" are taken, so the next free one is " (2)".
    saveWorksFile(file("demo.clw"), fixture());
    saveWorksFile(file("demo.clw2"), "mine");
    saveWorksFile(file("demo (1).clw2"), "mine too");
    const QString made = convertLegacyWorks(file("demo.clw"));
    EXPECT_EQ(made, file("demo (2).clw2"));
    EXPECT_EQ(readWorksFile(file("demo.clw2")), "mine");
    const std::string text = readWorksFile(made);
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    EXPECT_EQ(text.rfind("<KivoEdit", 0), 0u) << "no declaration";
    EXPECT_NE(text.find("\n  <Render>"), std::string::npos) << "indented with two spaces";
    EXPECT_NO_THROW(parseWorksXml(text));
}

// Damaged older files: cut, bytes changed and numbers made huge. Each converts or raises WorksError, and
// what converts is a document the project reader accepts or refuses with WorksError; nothing else.
TEST(WorksLegacy, DamagedFilesConvertOrRaiseNeverAnythingElse) {
    const std::string base = fixture();
    // The seed is fixed, and the numbers are reduced with % instead of a distribution. The
    // standard defines the output of mt19937 but not that of the distributions, so the same 3000
    // texts come up with every standard library.
    std::mt19937 random(31);
    // Pieces that upset the value parsers: numbers too large for an integer, a sign, separators,
    // markup, bare type prefixes and words that read as floating point.
    const char* replacements[] = {
        "99999999999999999999", "-1", "", ";", ":", "<", "&amp;", "[i]", "{map}", "nan", "1e308"};
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        // One to four edits, so damage can pile up while much of the structure often survives.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The remainder needs a text that is not empty, which the check at the end of this
            // loop ensures for the next edit.
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text.resize(at);
                    break;
                case 1:
                    text[at] = static_cast<char>(random() % 256);
                    break;
                default:
                    text.insert(at, replacements[random() % std::size(replacements)]);
                    break;
            }
            // A cut at position 0 leaves nothing, and another edit would divide by zero.
            if (text.empty()) break;
        }
        // Only WorksError is caught. Any other exception leaves the test body and gtest reports it
        // as a failure.
        try {
            const std::string repaired = WorksConverterClw1::repairUidElements(text);
            pugi::xml_document legacy;
            // Text that no longer parses as XML ends the round, as there is nothing to convert.
            if (!legacy.load_buffer(repaired.data(), repaired.size())) continue;
            pugi::xml_document out;
            WorksConverterClw1::convert(legacy, out);
            std::ostringstream printed;
            out.save(printed, "  ", pugi::format_indent | pugi::format_no_declaration);
            // The parsed document is dropped; what counts is that reading either succeeds or
            // raises WorksError.
            parseWorksXml(printed.str());
        } catch (const WorksError&) {
        }
    }
}

}  // namespace
