// The playlist formats that carry tags, written by the window's Save for real songs and read
// back by real readers: mpv for extended M3U and PLS, an XML parser for XSPF.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string_view>

#include "ChildRun.h"
#include "PlayWindow.h"
#include "PlaylistFormats.h"
#include "SongFixture.h"
#include "SongListView.h"
#include "SongTags.h"
#include "StorageFixture.h"
#include "StringItem.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

// The songs of every case, in list order, made once for the suite: SoX makes them and TagLib
// tags them, as a player or a tagger would.
class Formats : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sDir = new TempDir;
        const TempDir& dir = *sDir;
        make_song(dir / "full.flac", 2.0);
        set_tags(dir / "full.flac", {{"TITLE", "Caf\xc3\xa9 & <Bar>"}, {"ARTIST", "The \"Quoted\""},
            {"ALBUM", "Live & Loud"}, {"TRACKNUMBER", "7/12"}});
        make_song(dir / "02 Bare.wav");
        make_song(dir / "caf\xe9.ogg");
        make_song(dir / "breaks.flac");
        set_tags(dir / "breaks.flac", {{"TITLE", "Line\nBreak"}, {"ARTIST", "A\r\nB"}});
        // FLAC may leave its number of samples unknown, and so its length.
        make_song(dir / "unknown.flac");
        set_tags(dir / "unknown.flac", {{"TITLE", "Mystery"}});
        std::string bytes = read_file(dir / "unknown.flac");
        bytes[21] = static_cast<char>(bytes[21] & 0xf0);
        bytes.replace(22, 4, std::string(4, '\0'));
        make_file(dir / "unknown.flac", "audio/flac", bytes);
        make_song(dir / "x\ny.wav");
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        sDir = nullptr;
    }

    void SetUp() override
    {
        make_folder(fDir / "settings");
        use_settings_folder(fDir / "settings");
        fWindow = new PlayWindow(BRect(0, 0, 450, 250));
        for (const char* name : {"full.flac", "02 Bare.wav", "caf\xe9.ogg", "breaks.flac", "unknown.flac", "gone.mp3", "x\ny.wav"})
            fWindow->SongList()->AddItem(new BStringItem((Songs() / name).c_str()));
    }
    void TearDown() override
    {
        fWindow->Lock();
        fWindow->Quit();
    }
    static const TempDir& Songs() { return *sDir; }
    // The songs' folder as a file: URI; made only of bytes a URI keeps as they are.
    static std::string FolderUri()
    {
        const std::string& folder = Songs().Path();
        EXPECT_EQ(folder.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-~"),
            std::string::npos);
        return "file://" + folder;
    }
    std::string Saved(const char* name)
    {
        EXPECT_GT(fWindow->Save(BDirectory(fDir.Path().c_str()), name), 0);
        return read_file(fDir / name);
    }

    static TempDir* sDir;
    Watchdog fWatchdog{std::chrono::seconds(60)};
    TempDir fDir;
    PlayWindow* fWindow = nullptr;
};

TempDir* Formats::sDir = nullptr;

TEST_F(Formats, ExtendedM3uHasATitleAndLengthForEachSong)
{
    const std::string s = Songs().Path() + "/";
    EXPECT_EQ(Saved("list.m3u8"),
        "#EXTM3U\n"
        "#EXTINF:2,The \"Quoted\" - Caf\xc3\xa9 & <Bar>\n" + s + "full.flac\n"
        "#EXTINF:1,02 Bare\n" + s + "02 Bare.wav\n"
        "#EXTINF:1,caf\xef\xbf\xbd\n" + s + "caf\xe9.ogg\n"
        "#EXTINF:1,A  B - Line Break\n" + s + "breaks.flac\n"
        "#EXTINF:-1,Mystery\n" + s + "unknown.flac\n"
        "#EXTINF:-1,gone\n" + s + "gone.mp3\n");
    EXPECT_EQ(mime_type_of(fDir / "list.m3u8"), "text/x-playlist");
    EXPECT_EQ(fWindow->LeftOut(), std::vector<std::string>{s + "x\ny.wav"});
}

TEST_F(Formats, PlsHasFileTitleAndLengthForEachSong)
{
    const std::string s = Songs().Path() + "/";
    EXPECT_EQ(Saved("list.PLS"),
        "[playlist]\n"
        "File1=" + s + "full.flac\nTitle1=The \"Quoted\" - Caf\xc3\xa9 & <Bar>\nLength1=2\n"
        "File2=" + s + "02 Bare.wav\nTitle2=02 Bare\nLength2=1\n"
        "File3=" + s + "caf\xe9.ogg\nTitle3=caf\xef\xbf\xbd\nLength3=1\n"
        "File4=" + s + "breaks.flac\nTitle4=A  B - Line Break\nLength4=1\n"
        "File5=" + s + "unknown.flac\nTitle5=Mystery\nLength5=-1\n"
        "File6=" + s + "gone.mp3\nTitle6=gone\nLength6=-1\n"
        "NumberOfEntries=6\nVersion=2\n");
    EXPECT_EQ(mime_type_of(fDir / "list.PLS"), "audio/x-scpls");
    EXPECT_EQ(fWindow->LeftOut().size(), 1u);
}

TEST_F(Formats, XspfNamesEveryFileExactlyAndEscapesItsTags)
{
    const std::string s = FolderUri() + "/";
    EXPECT_EQ(Saved("list.xspf"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
        "  <trackList>\n"
        "    <track>\n      <location>" + s + "full.flac</location>\n"
        "      <title>Caf\xc3\xa9 &amp; &lt;Bar&gt;</title>\n"
        "      <creator>The &quot;Quoted&quot;</creator>\n"
        "      <album>Live &amp; Loud</album>\n"
        "      <trackNum>7</trackNum>\n"
        "      <duration>2000</duration>\n    </track>\n"
        "    <track>\n      <location>" + s + "02%20Bare.wav</location>\n"
        "      <duration>1000</duration>\n    </track>\n"
        "    <track>\n      <location>" + s + "caf%E9.ogg</location>\n"
        "      <duration>1000</duration>\n    </track>\n"
        "    <track>\n      <location>" + s + "breaks.flac</location>\n"
        "      <title>Line Break</title>\n"
        "      <creator>A  B</creator>\n"
        "      <duration>1000</duration>\n    </track>\n"
        "    <track>\n      <location>" + s + "unknown.flac</location>\n"
        "      <title>Mystery</title>\n    </track>\n"
        "    <track>\n      <location>" + s + "gone.mp3</location>\n    </track>\n"
        "    <track>\n      <location>" + s + "x%0Ay.wav</location>\n"
        "      <duration>1000</duration>\n    </track>\n"
        "  </trackList>\n</playlist>\n");
    EXPECT_EQ(mime_type_of(fDir / "list.xspf"), "application/xspf+xml");
    EXPECT_TRUE(fWindow->LeftOut().empty());
}

// A name that says nothing else, whatever its case, stays the plain format to the byte.
TEST_F(Formats, M3uStaysPlainPaths)
{
    const std::string s = Songs().Path() + "/";
    const std::string plain = s + "full.flac\n" + s + "02 Bare.wav\n" + s + "caf\xe9.ogg\n" + s + "breaks.flac\n"
        + s + "unknown.flac\n" + s + "gone.mp3\n";
    EXPECT_EQ(Saved("list.m3u"), plain);
    EXPECT_EQ(Saved("list.M3U"), plain);
    EXPECT_EQ(Saved("list.m3u8.txt"), plain);
    EXPECT_EQ(Saved("m3u8"), plain);
    EXPECT_EQ(fWindow->SongList()->Tags().Find(s + "full.flac"), nullptr) << "plain playlists read no tags";
}

// What mpv makes of a playlist: each entry as "path|title|how it ended" ("eof": opened and
// played), in order, as mpv's own playlist holds them when it is done. The script writes them
// itself: what mpv prints may be cut short as it ends, and on a busy machine its properties
// have moved on by the time a script hears of an event.
std::vector<std::string> played_by_mpv(const std::string& playlist, const std::string& folder)
{
    const std::string script = folder + "/entries.lua", written = folder + "/entries";
    unlink(written.c_str());
    std::ofstream(script) << "local out = io.open(mp.get_opt('entries-file'), 'ab')\n"
                             "local ends = {}\n"
                             "mp.register_event('end-file', function(e) ends[e.playlist_entry_id] = e.reason end)\n"
                             "mp.register_event('shutdown', function()\n"
                             "  for i = 0, mp.get_property_number('playlist-count') - 1 do\n"
                             "    local entry = 'playlist/' .. i .. '/'\n"
                             "    out:write(mp.get_property(entry .. 'filename') .. '|' .. (mp.get_property(entry .. 'title') or '')"
                             " .. '|' .. tostring(ends[mp.get_property_number(entry .. 'id')]) .. '\\n')\n"
                             "  end\n"
                             "  out:close()\n"
                             "end)\n";
    const RunResult run = run_command({"mpv", "--no-config", "--idle=no", "--ao=null", "--vo=null", "--end=0.05",
        "--msg-level=all=error", "--script=" + script, "--script-opts=entries-file=" + written, "--playlist=" + playlist},
        folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> entries;
    std::istringstream lines(read_file(written));
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line);
    return entries;
}

// mpv's PLS reader takes only the files, so the titles there are read back as the INI file
// PLS is, by Python's reader of them.
TEST_F(Formats, MpvOpensEveryEntryUnderItsTitle)
{
    delete fWindow->SongList()->RemoveItem(int32(6));   // the path with a line break
    delete fWindow->SongList()->RemoveItem(int32(5));   // the song that is gone
    const std::string s = Songs().Path() + "/";
    const std::vector<std::pair<std::string, std::string>> songs = {
        {s + "full.flac", "The \"Quoted\" - Caf\xc3\xa9 & <Bar>"}, {s + "02 Bare.wav", "02 Bare"},
        {s + "caf\xe9.ogg", "caf\xef\xbf\xbd"}, {s + "breaks.flac", "A  B - Line Break"}, {s + "unknown.flac", "Mystery"}};
    std::vector<std::string> titled, untitled;
    for (const auto& [path, title] : songs) {
        titled.push_back(path + "|" + title + "|eof");
        untitled.push_back(path + "||eof");
    }
    Saved("list.m3u8");
    EXPECT_EQ(played_by_mpv(fDir / "list.m3u8", fDir.Path()), titled);
    Saved("list.pls");
    EXPECT_EQ(played_by_mpv(fDir / "list.pls", fDir.Path()), untitled);

    const std::string script = fDir / "titles.py";
    // The paths' bytes are a path's, not text; the titles must be UTF-8.
    std::ofstream(script) << "import sys, configparser\n"
                             "pls = configparser.ConfigParser(interpolation=None)\n"
                             "pls.read_file(open(sys.argv[1], encoding='utf-8', errors='surrogateescape'))\n"
                             "entries = pls['playlist']\n"
                             "assert entries['Version'] == '2'\n"
                             "for n in range(1, int(entries['NumberOfEntries']) + 1):\n"
                             "    print(entries['Title%d' % n] + '|' + entries['Length%d' % n])\n";
    const RunResult run = run_command({"/usr/bin/python3", script, "list.pls"}, fDir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "The \"Quoted\" - Caf\xc3\xa9 & <Bar>|2\n02 Bare|1\ncaf\xef\xbf\xbd|1\nA  B - Line Break|1\nMystery|-1\n");
}

TEST_F(Formats, XmlParserFindsEachFileAtItsLocation)
{
    Saved("list.xspf");
    const std::string script = fDir / "read.py";
    std::ofstream(script) << "import sys, os, urllib.parse\n"
                             "from lxml import etree\n"
                             "ns = {'x': 'http://xspf.org/ns/0/'}\n"
                             "tree = etree.parse(sys.argv[1])\n"
                             "for track in tree.findall('.//x:track', ns):\n"
                             "    location = track.find('x:location', ns).text\n"
                             "    assert location.startswith('file://')\n"
                             "    path = urllib.parse.unquote_to_bytes(location[7:])\n"
                             "    title = track.findtext('x:title', '', ns)\n"
                             "    sys.stdout.buffer.write(b'%d|%s|' % (os.path.exists(path), path) + title.encode() + b'\\n')\n";
    // Debian's own Python, which has the XML parser, whatever python3 comes first on the path.
    const RunResult run = run_command({"/usr/bin/python3", script, "list.xspf"}, fDir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string s = Songs().Path() + "/";
    EXPECT_EQ(run.out, "1|" + s + "full.flac|Caf\xc3\xa9 & <Bar>\n"
                       "1|" + s + "02 Bare.wav|\n"
                       "1|" + s + "caf\xe9.ogg|\n"
                       "1|" + s + "breaks.flac|Line Break\n"
                       "1|" + s + "unknown.flac|Mystery\n"
                       "0|" + s + "gone.mp3|\n"
                       "1|" + s + "x\ny.wav|\n");
}

// Every break is found wherever it lies, in paths of every length around the sixteen bytes
// looked at together: at the start, inside, at the very end and in the last sixteen bytes,
// which overlap those before them. Nothing else breaks a line, not the other control characters
// nor the bytes that differ from a line feed or a carriage return in their top bit. Each path
// sits in a block of exactly its size, so that a look past its end is caught.
TEST(LineBreaks, AreFoundAnywhereAndNothingElseIsOne)
{
    for (size_t length = 0; length <= 50; length++) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::unique_ptr<char[]> bytes(new char[length > 0 ? length : 1]);
        const std::string_view path(bytes.get(), length);
        std::fill_n(bytes.get(), length, 'a');
        EXPECT_FALSE(breaks_lines(path));
        for (size_t at = 0; at < length; at++) {
            for (char other : {'\t', '\v', '\f', '\0', '\x0e', '\x8a', '\x8d', '\xff'}) {
                bytes[at] = other;
                EXPECT_FALSE(breaks_lines(path)) << "byte " << int(static_cast<unsigned char>(other)) << " at " << at;
            }
            for (char lineBreak : {'\n', '\r'}) {
                bytes[at] = lineBreak;
                EXPECT_TRUE(breaks_lines(path)) << (lineBreak == '\n' ? "LF" : "CR") << " at " << at;
            }
            bytes[at] = 'a';
        }
    }
}

} // namespace
