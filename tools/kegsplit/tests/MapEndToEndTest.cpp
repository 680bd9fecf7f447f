// kegsplit -convert on the sample archive, run as a program with the real node builder
// next to it: every map gets its binary WAD, its UDMF WAD and, from the node builder,
// a WAD with built nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MapDriver.h"
#include "MapTestSupport.h"
#include "TestUtil.h"

namespace
{
namespace fs = std::filesystem;
using kegtest::Bytes;

// The classic BSP of a binary map WAD: every subsector lies on its side of each
// partition above it and inside the bounding box its parent gives it, and the tree
// reaches every subsector once.
class BspCheck
{
public:
    // Keeps references into the WAD's lump data, so the WAD must outlive the check, and all four
    // lumps must be present.
    explicit BspCheck(const kegtest::WadContents& wad)
        : m_vertexes(wad.find("VERTEXES")->data),
          m_segs(wad.find("SEGS")->data),
          m_subsectors(wad.find("SSECTORS")->data),
          m_nodes(wad.find("NODES")->data)
    {
    }

    void run()
    {
        // A subsector record is 4 bytes and a node is 28. A binary tree over n leaves has n - 1
        // nodes, and the walk starts from the last node as the root.
        const size_t subsectorCount = m_subsectors.size() / 4;
        m_reached.assign(subsectorCount, 0);
        ASSERT_FALSE(m_nodes.empty());
        ASSERT_EQ(m_nodes.size() / 28, subsectorCount - 1);
        visit(uint16_t(m_nodes.size() / 28 - 1), {});
        for (size_t s = 0; s < subsectorCount; ++s)
            EXPECT_EQ(m_reached[s], 1) << "subsector " << s;
    }

private:
    struct Constraint
    {
        int x, y, dx, dy;
        int side;  // 0: front (right), 1: back
        int top, bottom, left, right;
    };

    // A child with bit 15 set is a subsector number in the low 15 bits, so 0x8003 is subsector 3;
    // any other value is a node index. path is copied for each branch, so the two sides never
    // share constraints.
    void visit(uint16_t child, std::vector<Constraint> path)
    {
        if (child & 0x8000)
        {
            const size_t subsector = child & 0x7FFF;
            ASSERT_LT(subsector, m_reached.size());
            ++m_reached[subsector];
            // A subsector record is a seg count followed by its first seg. Each 12-byte seg starts
            // with its start and end vertex numbers.
            const uint16_t count = maptest::ReadU16(m_subsectors, 4 * subsector);
            const uint16_t first = maptest::ReadU16(m_subsectors, 4 * subsector + 2);
            ASSERT_LE(size_t(first) + count, m_segs.size() / 12);
            for (uint16_t seg = first; seg < first + count; ++seg)
                for (size_t end : {0, 2})
                    checkVertex(maptest::ReadU16(m_segs, 12 * seg + end), path);
            return;
        }
        ASSERT_LT(size_t(child), m_nodes.size() / 28);
        const size_t n = 28 * size_t(child);
        for (int side = 0; side < 2; ++side)
        {
            // A node holds the partition's x, y, dx and dy at bytes 0 to 6, and the right (front)
            // box at 8 and the left box at 16, each as top, bottom, left, right. Its two children
            // sit at 24 and 26.
            const size_t box = n + 8 + 8 * size_t(side);
            std::vector<Constraint> below = path;
            below.push_back(Constraint{maptest::ReadI16(m_nodes, n), maptest::ReadI16(m_nodes, n + 2),
                                       maptest::ReadI16(m_nodes, n + 4), maptest::ReadI16(m_nodes, n + 6), side,
                                       maptest::ReadI16(m_nodes, box), maptest::ReadI16(m_nodes, box + 2),
                                       maptest::ReadI16(m_nodes, box + 4), maptest::ReadI16(m_nodes, box + 6)});
            visit(maptest::ReadU16(m_nodes, n + 24 + 2 * size_t(side)), below);
        }
    }

    void checkVertex(uint16_t vertex, const std::vector<Constraint>& path)
    {
        ASSERT_LT(size_t(vertex), m_vertexes.size() / 4);
        const int x = maptest::ReadI16(m_vertexes, 4 * size_t(vertex));
        const int y = maptest::ReadI16(m_vertexes, 4 * size_t(vertex) + 2);
        for (const Constraint& c : path)
        {
            // The sign of the cross product gives the side. For a partition from (0, 0) with
            // direction (0, 1), vertex (5, 0) gives 0*0 - 1*5 = -5, the front side. A vertex on
            // the line passes for both sides, and long long keeps the difference of the two
            // products from overflowing int.
            const long long cross = (long long)c.dx * (y - c.y) - (long long)c.dy * (x - c.x);
            if (c.side == 0)
                EXPECT_LE(cross, 0) << "vertex " << vertex << " behind a partition it should be in front of";
            else
                EXPECT_GE(cross, 0) << "vertex " << vertex << " in front of a partition it should be behind";
            EXPECT_TRUE(x >= c.left && x <= c.right && y >= c.bottom && y <= c.top)
                << "vertex " << vertex << " outside its bounding box";
        }
    }

    const Bytes& m_vertexes;
    const Bytes& m_segs;
    const Bytes& m_subsectors;
    const Bytes& m_nodes;
    // Counts how often the walk reaches each subsector; every count must end at exactly 1.
    std::vector<int> m_reached;
};

TEST(MapEndToEnd, ConvertWritesEveryMapAndTheNodeBuilderBuildsIt)
{
    // The node builder must sit in the same folder as the kegsplit program under test.
    const fs::path program = KEGSPLIT_EXE;
    ASSERT_TRUE(fs::exists(program.parent_path() / NodeBuilderProgramName))
        << "the build places the installed zdbsp next to kegsplit; is the zdbsp package installed?";
    kegtest::ScratchDir scratch;
    // -convert on the sample archive writes every map under dumpfmt, which the checks below read
    // by relative paths.
    const kegtest::RunResult run =
        kegtest::RunProgram("'" + program.string() + "' -file '" + std::string(SAMPLE_ARCHIVE) + "' -convert");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (uint32_t kegnum : MapResourceList)
        EXPECT_NE(run.output.find("Converted map from kegnum " + std::to_string(kegnum) + " successfully\n"),
                  std::string::npos)
            << kegnum;
    // The absence of this note shows that kegsplit found the node builder.
    EXPECT_EQ(run.output.find("NB: zdbsp is not installed"), std::string::npos);

    // The built WADs below come from the node builders, so all MapCount of them must have finished
    // before those WADs are read.
    ASSERT_TRUE(maptest::NodeBuildersFinished(MapCount));

    // An independent node builder checks the binary WADs; scripts/setup installs it.
    ASSERT_EQ(std::system("command -v glbsp >/dev/null 2>&1"), 0) << "glbsp is not installed (scripts/setup)";
    for (uint32_t number = 1; number <= MapCount; ++number)
    {
        const std::string name = maptest::MapName(number);
        SCOPED_TRACE(name);
        const fs::path folder = fs::path("dumpfmt") / name;
        const kegtest::WadContents built = maptest::ReadMapWad(folder / (name + ".wad"));
        // ZNODES holds the built nodes; as in any BSP, there is one node fewer than subsectors.
        EXPECT_EQ(built.names(), (std::vector<std::string>{name, "TEXTMAP", "ZNODES", "ENDMAP"}));
        const maptest::GLNodeCounts counts = maptest::ReadGLNodes(built.find("ZNODES")->data);
        EXPECT_GT(counts.subsectors, 1u);
        EXPECT_EQ(counts.nodes, counts.subsectors - 1);
        const std::string text(built.find("TEXTMAP")->data.begin(), built.find("TEXTMAP")->data.end());
        // rfind from position 0 tests that TEXTMAP starts with the namespace line.
        EXPECT_EQ(text.rfind("namespace = \"Duskvale\";", 0), 0u);

        const kegtest::WadContents udmf = maptest::ReadMapWad(folder / (name + "_udmf.wad"));
        ASSERT_TRUE(udmf.ok) << udmf.error;
        EXPECT_EQ(udmf.names(), (std::vector<std::string>{name, "TEXTMAP", "ENDMAP"}));

        const kegtest::WadContents binary = maptest::ReadMapWad(folder / (name + "_binary.wad"));
        ASSERT_TRUE(binary.ok) << binary.error;
        BspCheck(binary).run();

        // An independent node builder accepts the binary WAD too.
        const kegtest::RunResult gl =
            kegtest::RunProgram("glbsp '" + (folder / (name + "_binary.wad")).string() + "' -o gl.wad");
        EXPECT_EQ(gl.exitCode, 0) << gl.output << gl.errors;
        EXPECT_NE(gl.output.find("Total serious warnings: 0"), std::string::npos) << gl.output;
        // glbsp writes gl.wad into the current folder, and each map overwrites it.
        const kegtest::WadContents glWad = maptest::ReadMapWad("gl.wad");
        EXPECT_TRUE(glWad.ok && glWad.find("GL_NODES") != nullptr) << glWad.error;
    }

    // One line per movie thing, maps in order: every map has one, every third map two.
    const std::string movies = kegtest::ReadText("dumpfmt/movies.txt");
    EXPECT_EQ(movies.rfind("Movie #01 used by 2800 @ (", 0), 0u);
    // Nineteen maps with one line each, plus seven second lines, give 26 newlines.
    EXPECT_EQ(std::count(movies.begin(), movies.end(), '\n'), 19 + 7);
}
}
