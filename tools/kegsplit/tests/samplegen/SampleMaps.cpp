// The ten map lumps of every map of the sample: a grid of rooms joined by doors, with
// raised platforms and pillars in some rooms, things of several kinds, and the
// segs, subsectors, nodes, blockmap and reject that belong to that geometry.
//
// Every map is different (room count, sizes, heights, lights, things). All walls are
// axis-aligned, so the BSP built here splits segs at whole map units only. The large
// archive's maps have 5 to 7 columns of 4 x factor rows of rooms, whose walls and
// floors are spread over all 150 x factor textures of the map.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "SampleArchive.h"

namespace sample
{
namespace
{
using kegtest::ByteWriter;
using kegtest::Bytes;

// The type passed to keg.group for each map's group of ten lumps.
constexpr uint32_t LumpType = 1;
// Side of a square blockmap block, in map units.
constexpr int BlockSize = 128;
// Width of the gap between neighbouring rooms, which each door sector fills exactly; pitch is cell
// plus this.
constexpr int DoorDepth = 32;
// Doors are 64 units wide, centred on the middle of the wall they pass through.
constexpr int DoorHalfWidth = 32;
// Marks a line without a back side, and in BlockmapLump that no empty list has been written yet; a
// missing back side is written to the lump as this value.
constexpr uint32_t NoIndex = 0xFFFFFFFF;

// Legacy line flags (the classic bits) and thing flags (the high half of the type word).
constexpr uint32_t LineBlocking = 0x1, LineBlockMonsters = 0x2, LineTwoSided = 0x4, LineDontPegTop = 0x8,
                   LineDontPegBottom = 0x10, LineSecret = 0x20, LineBlockSound = 0x40, LineDontDraw = 0x80,
                   LineMapped = 0x100;
// Skill and mode bits sit in the top bits of the type word, above every thing type used below, so
// a type is ORed with them.
constexpr uint32_t ThingSkills12 = 0x20000000, ThingSkill3 = 0x10000000, ThingSkills45 = 0x08000000,
                   ThingAmbush = 0x40000000, ThingNotSingle = 0x80000000;
constexpr uint32_t AllSkills = ThingSkills12 | ThingSkill3 | ThingSkills45;
// A full turn is 2^32, so this is an eighth of one, in the same units as the seg angles from
// makeSeg, where 0x40000000 points up the y axis.
constexpr uint32_t EighthTurn = 0x20000000;

// Texture numbers shared by all maps: attachSide puts the door texture on the upper walls of door
// lines and the panel on the lower walls of lift lines, while wallTexture supplies the others.
constexpr int32_t DoorTexture = 4;
constexpr int32_t SignTexture = 5;
constexpr int32_t PanelTexture = 6;

// Line specials that attachSide compares against to choose textures, so a line's special must be
// set before its back side is attached.
constexpr uint32_t DoorSpecial = 1;
constexpr uint32_t LiftSpecial = 62;

// Whole map units to 16.16 fixed point as an unsigned word: Fixed(3) is 0x30000, Fixed(-1) is
// 0xFFFF0000.
uint32_t Fixed(int value)
{
    return uint32_t(int32_t(value) * 65536);
}

// A sector as SectorLump writes it; heights are whole units there converted to 16.16.
struct SectorDef
{
    int floor, ceiling;
    int32_t floorTexture, ceilingTexture;  // -1: sky ceiling
    uint32_t light, special, tag;
    uint32_t panning;  // floor x panning, 16.16
};

// An axis-aligned rectangle: a sector of its own, or (sector -1) a pillar, a hole in
// the sector `container`. A sector rectangle inside another one names it as container.
struct Rect
{
    // Edges in map units with x0 < x1 and y0 < y1, which the corner order in addRectEdges relies
    // on.
    int x0, y0, x1, y1;
    // Index into sectors, or -1 for a pillar.
    int sector;
    // Index of the surrounding sector, or -1 for a top-level room or door.
    int container;
    // ORed into the flags of every line cut from this rectangle's edges.
    uint32_t lineFlags;
    // Copied onto a line only when it becomes two-sided; on a shared line the larger of the two
    // rectangles' values wins.
    uint32_t special = 0, tag = 0;
};

struct Vertex
{
    int x, y;
};

struct Line
{
    // Vertex indexes, then legacy flags, special and tag.
    uint32_t v1, v2, flags, special, tag;
    // Front and back sidedef indexes; NoIndex on the back means one-sided.
    uint32_t side[2] = {NoIndex, NoIndex};
};

struct Side
{
    // Offsets in whole units; a texture number of -1 leaves that part undrawn.
    int xOffset, yOffset;
    int32_t top, bottom, middle;
    uint32_t sector;
};

struct Seg
{
    // The angle is the seg's direction, one of four quarter turns from makeSeg.
    uint32_t v1, v2, angle;
    // Distance from the start of the line's side to v1, set when the seg lands in a subsector.
    int offset;
    // Side 0 when the seg runs along its line from v1 to v2, 1 when it runs back.
    uint32_t line, side;
};

struct Node
{
    // The partition line through (x, y) with direction (dx, dy), taken from one seg.
    int x, y, dx, dy;
    int bbox[2][4];  // top, bottom, left, right
    // A node index, or 0x8000 ORed with a subsector index.
    uint32_t children[2];
};

struct Thing
{
    int x, y;
    uint32_t angleOrParameter;
    // Thing type in the low bits with the Thing flags above.
    uint32_t typeAndFlags;
    uint32_t xFraction = 0;  // added to the 16.16 x
};

struct Box
{
    // Starts inside out so the first add sets all four edges; top is the largest y, bottom the
    // smallest.
    int top = -1 << 30, bottom = 1 << 30, left = 1 << 30, right = -1 << 30;

    void add(const Vertex& v)
    {
        top = std::max(top, v.y);
        bottom = std::min(bottom, v.y);
        left = std::min(left, v.x);
        right = std::max(right, v.x);
    }
};

// DesignMap fills sectors, rects and things; buildLines then turns the rectangles into vertexes,
// lines and sides, and buildBsp cuts the lines into segs, subsectors and nodes, so the two calls
// must come in that order.
class MapBuilder
{
public:
    // Inputs, filled by DesignMap before buildLines runs.
    std::vector<SectorDef> sectors;
    std::vector<Rect> rects;
    std::vector<Thing> things;

    // Outputs of buildLines, then of buildBsp, whose splits also append vertexes.
    std::vector<Vertex> vertexes;
    std::vector<Line> lines;
    std::vector<Side> sides;
    std::vector<Seg> segs;
    std::vector<std::pair<uint32_t, uint32_t>> subsectors;  // count, first
    std::vector<Node> nodes;
    int textureCount = 0;  // the map's textures in the large archive; 0 in the sample

    void buildLines()
    {
        // Sector edges first; whichever rectangle adds a shared edge first owns its front side, so
        // rooms, listed before doors and platforms, keep the front of the lines they share.
        for (size_t r = 0; r < rects.size(); ++r)
            if (rects[r].sector >= 0)
                addRectEdges(rects[r], false);
        // Pillar edges take their container's sector and run the other way, facing into the room.
        for (size_t r = 0; r < rects.size(); ++r)
            if (rects[r].sector < 0)
                addRectEdges(rects[r], true);
        // Sector rectangles inside another sector face it on their back.
        for (size_t l = 0; l < lines.size(); ++l)
        {
            // Two-sided lines, pillar edges and edges of top-level rectangles are skipped; what
            // remains is the outline of a nested platform, which gets its back side in the room
            // around it.
            if (lines[l].side[1] != NoIndex || m_lineContainer[l] < 0)
                continue;
            const Rect& inner = rects[m_lineRect[l]];
            lines[l].flags = (lines[l].flags & ~LineBlocking) | LineTwoSided;
            lines[l].special = inner.special;
            lines[l].tag = inner.tag;
            // Special and tag are set first so attachSide can pick the panel texture for the
            // lift's lower walls.
            attachSide(l, 1, m_lineContainer[l], m_lineRect[l]);
        }
    }

    // One seg per line side: the front seg runs v1 to v2, the back seg v2 to v1. The root returned
    // by buildNode is not kept; it is the last entry of nodes.
    void buildBsp()
    {
        std::vector<Seg> all;
        for (uint32_t l = 0; l < lines.size(); ++l)
        {
            const Line& line = lines[l];
            all.push_back(makeSeg(line.v1, line.v2, l, 0));
            if (line.side[1] != NoIndex)
                all.push_back(makeSeg(line.v2, line.v1, l, 1));
        }
        buildNode(all);
    }

private:
    // Point to vertex index, so lines that meet share their vertexes.
    std::map<std::pair<int, int>, uint32_t> m_vertexIndex;
    // Sorted vertex pair to line index; a second rectangle with the same edge finds its line here.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_lineIndex;
    // Per line, the container of the rectangle that created it, or -1 for pillar edges and
    // top-level rectangles.
    std::vector<int> m_lineContainer;
    // Per line, the index in rects of the rectangle that created it.
    std::vector<size_t> m_lineRect;

    // Returns the index of the vertex at (x, y); emplace leaves the map unchanged for a point
    // already present, so only new points are appended.
    uint32_t vertex(int x, int y)
    {
        const auto [it, added] = m_vertexIndex.emplace(std::make_pair(x, y), uint32_t(vertexes.size()));
        if (added)
            vertexes.push_back({x, y});
        return it->second;
    }

    // The corners of every other rectangle that lie inside the edge split it.
    std::vector<int> splitPoints(int fixed, int from, int to, bool vertical) const
    {
        // Example: a room's right edge at x = 320 running from y = 320 down to 0, beside door
        // corners at y = 128 and 192, gives {0, 128, 192, 320}, reversed to {320, 192, 128, 0}.
        std::vector<int> points{from, to};
        for (const Rect& r : rects)
            for (const Vertex& c : {Vertex{r.x0, r.y0}, Vertex{r.x0, r.y1}, Vertex{r.x1, r.y0}, Vertex{r.x1, r.y1}})
            {
                const int along = vertical ? c.y : c.x;
                const int across = vertical ? c.x : c.y;
                // Strictly between the ends, as the ends are already in the list.
                if (across == fixed && along > std::min(from, to) && along < std::max(from, to))
                    points.push_back(along);
            }
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        // Reversed so the points follow the edge's own direction and every piece keeps the edge's
        // orientation.
        if (from > to)
            std::reverse(points.begin(), points.end());
        return points;
    }

    // Clockwise for a sector (its inside on the right of every edge), the other way
    // round for a pillar, whose lines face the surrounding sector.
    void addRectEdges(const Rect& rect, bool hole)
    {
        // Top-left, top-right, bottom-right, bottom-left with y growing upwards: walking them
        // keeps the inside on the right.
        Vertex corners[4] = {{rect.x0, rect.y1}, {rect.x1, rect.y1}, {rect.x1, rect.y0}, {rect.x0, rect.y0}};
        if (hole)
            std::reverse(std::begin(corners), std::end(corners));
        // A pillar's lines belong to the room around it.
        const int sector = hole ? rect.container : rect.sector;
        for (int e = 0; e < 4; ++e)
        {
            const Vertex a = corners[e], b = corners[(e + 1) % 4];
            const bool vertical = a.x == b.x;
            const std::vector<int> points =
                vertical ? splitPoints(a.x, a.y, b.y, true) : splitPoints(a.y, a.x, b.x, false);
            // Each consecutive pair of points is one line, so an edge with n inner corners on it
            // yields n + 1 lines.
            for (size_t p = 0; p + 1 < points.size(); ++p)
            {
                const uint32_t v1 = vertical ? vertex(a.x, points[p]) : vertex(points[p], a.y);
                const uint32_t v2 = vertical ? vertex(a.x, points[p + 1]) : vertex(points[p + 1], a.y);
                addEdge(v1, v2, sector, rect, hole);
            }
        }
    }

    void addEdge(uint32_t v1, uint32_t v2, int sector, const Rect& rect, bool hole)
    {
        // Keyed on the sorted pair so an edge met again in the opposite direction, as a
        // neighbour's outline runs it, is found.
        const auto key = std::minmax(v1, v2);
        const auto found = m_lineIndex.find(key);
        const size_t rectIndex = size_t(&rect - rects.data());
        if (found != m_lineIndex.end())
        {
            Line& line = lines[found->second];
            // A second rectangle on the edge: the line loses blocking, becomes two-sided and gains
            // this rectangle's flags on top of the first's.
            line.flags = (line.flags & ~LineBlocking) | LineTwoSided | rect.lineFlags;
            const Rect& first = rects[m_lineRect[found->second]];
            // Example: a room with special 0 and a door with DoorSpecial give DoorSpecial.
            line.special = std::max(first.special, rect.special);
            line.tag = std::max(first.tag, rect.tag);
            // The special is set before attachSide, which reads it to choose door and panel
            // textures.
            attachSide(found->second, 1, sector, rectIndex);
            return;
        }
        m_lineIndex.emplace(key, uint32_t(lines.size()));
        lines.push_back(Line{v1, v2, LineBlocking | rect.lineFlags, 0, 0});
        // A pillar edge records -1, so buildLines never gives it a back side.
        m_lineContainer.push_back(hole ? -1 : rect.container);
        m_lineRect.push_back(rectIndex);
        attachSide(lines.size() - 1, 0, sector, rectIndex);
    }

    // Walls use the map's textures 0 to 2 (a large map all of its textures), pillars the
    // sign (5), door faces the door (4) above them, lift faces the animated panel (6)
    // below them.
    void attachSide(size_t lineIndex, int which, int sector, size_t rectIndex)
    {
        Line& line = lines[lineIndex];
        line.side[which] = uint32_t(sides.size());
        const Rect& rect = rects[rectIndex];
        // No offsets and no textures yet; the sector is the one this side faces.
        Side side{0, 0, -1, -1, -1, uint32_t(sector)};
        // Only a front side gets a middle texture; pillar faces show the sign.
        if (which == 0)
            side.middle = rect.sector < 0 ? SignTexture : wallTexture(rectIndex, 0);
        // True while attaching a back side, since side[which] was just set; the front then loses
        // its middle texture and both sides share upper and lower textures chosen from the
        // rectangle adding the back.
        if (line.side[1] != NoIndex)
        {
            // Now two-sided: both sides show upper and lower walls instead.
            const int32_t top = line.special == DoorSpecial ? DoorTexture : wallTexture(rectIndex, 2);
            const int32_t bottom = line.special == LiftSpecial ? PanelTexture : wallTexture(rectIndex, 1);
            Side& front = sides[line.side[0]];
            front.top = top;
            front.bottom = bottom;
            front.middle = -1;
            side.top = top;
            side.bottom = bottom;
            side.middle = -1;
            // Back sides of door lines are shifted 16 units along the line.
            if (line.special == DoorSpecial)
                side.xOffset = 16;
        }
        // Door rectangles carry LineDontPegBottom, so the back side a door adds gets a y offset of
        // 8, while the room's earlier front side keeps 0.
        if (line.flags & LineDontPegBottom)
            side.yOffset = 8;
        sides.push_back(side);
    }

    // Part 0 (middle), 1 (bottom) or 2 (top) of the walls of rectangle `rectIndex`.
    int32_t wallTexture(size_t rectIndex, int part) const
    {
        // In the sample the middle texture cycles 0, 1, 2 by rectangle, and bottom and top are
        // always 1 and 2.
        if (textureCount == 0)
            return part == 0 ? int32_t(rectIndex % 3) : part;
        // Example: rectangle 4, part 1, 150 textures gives (12 + 1 + 7) % 150 = 20.
        return int32_t((rectIndex * 3 + size_t(part) + 7) % size_t(textureCount));
    }

    Seg makeSeg(uint32_t v1, uint32_t v2, uint32_t line, uint32_t side)
    {
        const Vertex& a = vertexes[v1];
        const Vertex& b = vertexes[v2];
        uint32_t angle = 0;
        // Lines are axis-aligned, so a seg points along -x (half turn), +y (quarter turn) or -y
        // (three quarters), and otherwise along +x with angle 0.
        if (b.x < a.x)
            angle = 0x80000000;
        else if (b.y > a.y)
            angle = 0x40000000;
        else if (b.y < a.y)
            angle = 0xC0000000;
        // Offset starts at 0; buildNode sets it when the seg reaches a subsector.
        return Seg{v1, v2, angle, 0, line, side};
    }

    // Negative on the front (right) side of the partition, positive behind it.
    static long long SideOf(const Node& n, const Vertex& p)
    {
        return (long long)n.dx * (p.y - n.y) - (long long)n.dy * (p.x - n.x);
    }

    enum Placement { Front, Back, Split };

    Placement place(const Node& partition, const Seg& seg) const
    {
        const long long a = SideOf(partition, vertexes[seg.v1]);
        const long long b = SideOf(partition, vertexes[seg.v2]);
        // Collinear segs go front when they run the partition's way and back otherwise, so the two
        // sides of one line never share a subsector.
        if (a == 0 && b == 0)
        {
            const Vertex& p = vertexes[seg.v1];
            const Vertex& q = vertexes[seg.v2];
            const long long dot = (long long)(q.x - p.x) * partition.dx + (long long)(q.y - p.y) * partition.dy;
            return dot > 0 ? Front : Back;
        }
        // A seg that only touches the partition at one end goes whole to one side.
        if (a <= 0 && b <= 0)
            return Front;
        if (a >= 0 && b >= 0)
            return Back;
        return Split;
    }

    Node partitionOf(const Seg& seg) const
    {
        const Vertex& a = vertexes[seg.v1];
        const Vertex& b = vertexes[seg.v2];
        Node node{};
        node.x = a.x;
        node.y = a.y;
        node.dx = b.x - a.x;
        node.dy = b.y - a.y;
        return node;
    }

    // A set is one subsector when every seg lies in front of, or runs along, the line of every
    // other seg; a clockwise room outline passes, while a seg behind any other's line fails. The
    // check is quadratic in the set size.
    bool convex(const std::vector<Seg>& set) const
    {
        for (const Seg& s : set)
        {
            const Node partition = partitionOf(s);
            for (const Seg& t : set)
                if (place(partition, t) != Front)
                    return false;
        }
        return true;
    }

    // Splits `seg` where it crosses the axis-aligned partition.
    std::pair<Seg, Seg> split(const Node& partition, const Seg& seg)
    {
        const Vertex a = vertexes[seg.v1];
        // With axis-aligned lines only, a seg crossing a vertical partition is horizontal and
        // keeps its y, and the reverse for a horizontal one, so the cut is always at a whole unit.
        const Vertex cut = partition.dx == 0 ? Vertex{partition.x, a.y} : Vertex{a.x, partition.y};
        // Reuses the existing vertex when the cut falls on one.
        const uint32_t middle = vertex(cut.x, cut.y);
        Seg first = seg;
        first.v2 = middle;
        Seg second = seg;
        second.v1 = middle;
        second.offset = seg.offset + std::abs(cut.x - a.x) + std::abs(cut.y - a.y);
        return {first, second};
    }

    uint32_t buildNode(const std::vector<Seg>& set)
    {
        if (convex(set))
        {
            // The entry is (seg count, first seg index); the segs are appended contiguously right
            // after.
            subsectors.emplace_back(uint32_t(set.size()), uint32_t(segs.size()));
            for (Seg seg : set)
            {
                const Line& line = lines[seg.line];
                const Vertex& start = vertexes[seg.side == 0 ? line.v1 : line.v2];
                const Vertex& at = vertexes[seg.v1];
                // Distance from the start of this side (v1 for the front, v2 for the back) to the
                // seg's start, which on an axis-aligned line is the sum of the two differences; a
                // front piece starting at (320, 256) on a line from (320, 320) gets 64.
                seg.offset = std::abs(at.x - start.x) + std::abs(at.y - start.y);
                segs.push_back(seg);
            }
            // The high bit marks a subsector child: subsector 5 returns 0x8005.
            return 0x8000 | uint32_t(subsectors.size() - 1);
        }

        // The partition that splits fewest segs and balances the two halves best.
        const Seg* best = nullptr;
        long bestCost = 0;
        for (const Seg& candidate : set)
        {
            const Node partition = partitionOf(candidate);
            long front = 0, back = 0, splits = 0;
            for (const Seg& s : set)
            {
                const Placement p = place(partition, s);
                // A split seg counts on both sides.
                front += p != Back;
                back += p != Front;
                splits += p == Split;
            }
            // A partition with every seg on one side cannot divide the set.
            if (front == 0 || back == 0)
                continue;
            // Example: 6 in front, 4 behind and 1 split give 1 * 8 + |6 - 4| = 10.
            const long cost = splits * 8 + std::labs(front - back);
            // Strictly smaller, so on a tie the earliest candidate wins.
            if (best == nullptr || cost < bestCost)
            {
                best = &candidate;
                bestCost = cost;
            }
        }
        if (best == nullptr)
            std::abort();  // a set that is not convex always has a dividing seg line

        Node node = partitionOf(*best);
        std::vector<Seg> front, back;
        for (const Seg& s : set)
        {
            switch (place(node, s))
            {
            case Front: front.push_back(s); break;
            case Back: back.push_back(s); break;
            case Split:
            {
                // The cut point lies on the partition, so each half goes to the side of its other
                // end: the first half's start, the second half's end.
                const auto [first, second] = split(node, s);
                (SideOf(node, vertexes[first.v1]) < 0 ? front : back).push_back(first);
                (SideOf(node, vertexes[second.v2]) < 0 ? front : back).push_back(second);
                break;
            }
            }
        }
        // Each child's box spans its segs' endpoints, cut points included, and is recorded before
        // recursing.
        const std::vector<Seg>* halves[2] = {&front, &back};
        for (int child = 0; child < 2; ++child)
        {
            Box box;
            for (const Seg& s : *halves[child])
            {
                box.add(vertexes[s.v1]);
                box.add(vertexes[s.v2]);
            }
            node.bbox[child][0] = box.top;
            node.bbox[child][1] = box.bottom;
            node.bbox[child][2] = box.left;
            node.bbox[child][3] = box.right;
            // Children are built first, so their node indexes are smaller than this one's and the
            // root ends up last in nodes.
            node.children[child] = buildNode(*halves[child]);
        }
        nodes.push_back(node);
        return uint32_t(nodes.size() - 1);
    }
};

// The rooms, doors, platforms, pillars and things of map `m` (0-based).
MapBuilder DesignMap(int m, const Scale& scale)
{
    MapBuilder map;
    // A zero textureCount selects the sample's fixed small texture numbers in flat and
    // wallTexture.
    map.textureCount = scale.large() ? scale.times(150) : 0;
    // A floor or ceiling: the sample's `small` among textures 0 to 3, or the large
    // map's texture picked by `large` among all of them.
    const auto flat = [&](int small, int large) {
        // In the large archive the map number shifts every flat: m = 2, large = 5 and 150 textures
        // give 7.
        return map.textureCount == 0 ? int32_t(small) : int32_t((large + m) % map.textureCount);
    };
    // Sample maps have 2 to 4 columns and 1 or 2 rows; m = 4 gives 3 columns and 2 rows.
    const int columns = scale.large() ? 5 + m % 3 : 2 + m % 3;
    const int rows = scale.large() ? scale.times(4) : 1 + (m / 3) % 2;
    // The cell is 320 to 512 units; rooms are pitch apart, leaving a DoorDepth gap for the doors.
    const int cell = 320 + 64 * (m % 4);
    const int pitch = cell + DoorDepth;
    // The column whose rooms are joined to the next row by doors.
    const int doorColumn = m % columns;

    std::vector<int> roomSector(columns * rows);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            const int index = r * columns + c;
            // Example: m = 1, c = 0, r = 0 gives floor 8, ceiling 8 + 128 + 32 = 168 and light
            // 144.
            const int floor = 8 * ((m + 3 * c + 5 * r) % 4);
            // The first room of each odd map has a sky ceiling.
            const bool outdoor = index == 0 && m % 2 == 1;
            SectorDef sector{floor, floor + 128 + 32 * ((c + r + m) % 3), flat((c + r) % 4, 2 * index),
                             outdoor ? -1 : flat((c + r + 1) % 4, 2 * index + 1),
                             uint32_t(128 + 16 * ((c + r + m) % 6)), 0, 0, 0};
            if (index == columns * rows - 1 && m % 4 == 2)
                sector.special = 7;  // a hurting floor in the last room
            if (m % 5 == 4 && index == 1)
                sector.panning = 0x8000;  // half a unit
            roomSector[index] = int(map.sectors.size());
            map.sectors.push_back(sector);
            // For cell 320 the second room of a row starts at x = 352.
            const int x0 = c * pitch, y0 = r * pitch;
            map.rects.push_back(Rect{x0, y0, x0 + cell, y0 + cell, roomSector[index], -1,
                                     index == 0 ? LineMapped : 0u});
        }
    }

    // Doors between all neighbours of a row, and between rows in one column.
    auto addDoor = [&](int roomA, int roomB, Rect area) {
        // The floor is read before push_back, which can move sectors and leave a and b dangling.
        const SectorDef& a = map.sectors[roomSector[roomA]];
        const SectorDef& b = map.sectors[roomSector[roomB]];
        const int floor = std::max(a.floor, b.floor);
        // Floor equal to ceiling: the door starts shut, at the higher of the two room floors.
        map.sectors.push_back(SectorDef{floor, floor, 3, 3, 112, 0, 0, 0});
        area.sector = int(map.sectors.size() - 1);
        area.container = -1;
        // These flags and the special reach the two lines where the door meets the rooms, made
        // two-sided in addEdge; its other two edges stay one-sided walls across the gap.
        area.lineFlags = LineDontPegBottom;
        area.special = DoorSpecial;
        map.rects.push_back(area);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c)
        {
            // Example: cell 320, r = 0, c = 0 gives a door spanning x 320 to 352 and y 128 to 192.
            const int x = c * pitch + cell, y = r * pitch + cell / 2;
            addDoor(r * columns + c, r * columns + c + 1,
                    Rect{x, y - DoorHalfWidth, x + DoorDepth, y + DoorHalfWidth, 0, 0, 0});
        }
    for (int r = 0; r + 1 < rows; ++r)
    {
        // Vertical doors sit at the middle of doorColumn, spanning the gap above row r.
        const int x = doorColumn * pitch + cell / 2, y = r * pitch + cell;
        addDoor(r * columns + doorColumn, (r + 1) * columns + doorColumn,
                Rect{x - DoorHalfWidth, y, x + DoorHalfWidth, y + DoorDepth, 0, 0, 0});
    }

    // Platforms (a sector of their own) and pillars (holes) inside some rooms.
    for (int index = 0; index < columns * rows; ++index)
    {
        const int x0 = (index % columns) * pitch, y0 = (index / columns) * pitch;
        // A copy, since the push_back below can reallocate sectors.
        const SectorDef room = map.sectors[roomSector[index]];
        // Platforms in every other room, alternating with the map number.
        if ((index + m) % 2 == 0)
        {
            const uint32_t tag = uint32_t(10 + index);
            map.sectors.push_back(SectorDef{room.floor + 24, room.ceiling, flat((index + 2) % 4, 3 * index + 40),
                                            room.ceilingTexture,
                                            room.light + 16, 0, tag, 0});
            // A square a quarter of the cell wide, 64 units in from the room's lower-left corner
            // (64 to 144 for cell 320); naming the room as container makes buildLines give its
            // outline a back side in the room with LiftSpecial and this tag.
            Rect platform{x0 + 64, y0 + 64, x0 + 64 + cell / 4, y0 + 64 + cell / 4, int(map.sectors.size() - 1),
                          roomSector[index], LineBlockMonsters | LineDontPegTop};
            platform.special = LiftSpecial;
            platform.tag = tag;
            map.rects.push_back(platform);
        }
        // Pillars in every third room, offset by the map number.
        if ((index + m) % 3 == 1)
        {
            const uint32_t flags = m % 2 == 0 ? LineSecret : LineDontDraw | LineBlockSound;
            // A 64-unit square ending 64 short of the room's upper-right corner; it starts at cell
            // - 128, never below 192, while a platform ends at 64 + cell / 4, never above 192, so
            // the two never overlap.
            map.rects.push_back(
                Rect{x0 + cell - 128, y0 + cell - 128, x0 + cell - 64, y0 + cell - 64, -1, roomSector[index], flags});
        }
    }

    // Things: four player starts in the first room; in every room a monster, an item,
    // a multiplayer-only item; a movie thing and a parameter thing.
    for (int p = 0; p < 4; ++p)
        map.things.push_back(Thing{96 + 32 * p, cell - 48, 3 * EighthTurn, uint32_t(1 + p)});
    // Each room's things sit around its centre; the skill set, ambush bit, type and facing cycle
    // with index + m.
    for (int index = 0; index < columns * rows; ++index)
    {
        const int cx = (index % columns) * pitch + cell / 2, cy = (index / columns) * pitch + cell / 2;
        const uint32_t skills[] = {AllSkills, ThingSkill3 | ThingSkills45, ThingSkills45, ThingSkills12 | ThingSkill3};
        uint32_t flags = skills[(index + m) % 4];
        if ((index + m) % 3 == 0)
            flags |= ThingAmbush;
        const uint32_t monster = (index + m) % 2 == 0 ? 3001 : 3004;
        map.things.push_back(Thing{cx, cy, uint32_t((index + m) % 8) * EighthTurn, monster | flags});
        map.things.push_back(Thing{cx + 32, cy - 64, 0, 2011 | AllSkills});
        map.things.push_back(Thing{cx - 32, cy - 64, 0xFFFFFFFF, 2048 | AllSkills | ThingNotSingle});
    }
    // The last room is the one with the highest index, in the top row.
    const int last = columns * rows - 1;
    const int lx = (last % columns) * pitch, ly = (last / columns) * pitch;
    map.things.push_back(Thing{lx + cell / 2, ly + 40, uint32_t(m + 1), 2800 | AllSkills});
    map.things.push_back(Thing{40, 40, uint32_t(100 + m), 2700 | AllSkills});
    if (m % 3 == 0)  // a second movie thing, half a unit off the grid
        map.things.push_back(Thing{cell / 2, 40, uint32_t(m + 20), 2800 | AllSkills | ThingNotSingle, 0x8000});

    // Lines before the BSP, which reads the lines and vertexes.
    map.buildLines();
    map.buildBsp();
    return map;
}

// Prefixes a record lump with its record count as one word.
Bytes Counted(size_t count, ByteWriter&& records)
{
    ByteWriter lump;
    lump.u32(uint32_t(count));
    lump.bytes(records.data());
    return lump.take();
}

// No count word: only the 16.16 x and y of each vertex.
Bytes VertexLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const Vertex& v : map.vertexes)
        w.u32(Fixed(v.x)).u32(Fixed(v.y));
    return w.take();
}

// Eleven words per sector; the three words after the panning are always zero here.
Bytes SectorLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const SectorDef& s : map.sectors)
    {
        w.u32(Fixed(s.floor)).u32(Fixed(s.ceiling));
        w.u32(s.panning).u32(0).u32(0).u32(0);
        w.i32(s.floorTexture).i32(s.ceilingTexture).u32(s.light).u32(s.special).u32(s.tag);
    }
    return Counted(map.sectors.size(), std::move(w));
}

// Six words per side; offsets in 16.16, textures as signed numbers.
Bytes SidedefLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const Side& s : map.sides)
        w.u32(Fixed(s.xOffset)).u32(Fixed(s.yOffset)).i32(s.top).i32(s.bottom).i32(s.middle).u32(s.sector);
    return Counted(map.sides.size(), std::move(w));
}

// Seven words per line; a missing back side is written as NoIndex.
Bytes LinedefLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const Line& l : map.lines)
        w.u32(l.v1).u32(l.v2).u32(l.flags).u32(l.special).u32(l.tag).u32(l.side[0]).u32(l.side[1]);
    return Counted(map.lines.size(), std::move(w));
}

// Six words per seg, with the offset converted to 16.16.
Bytes SegLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const Seg& s : map.segs)
        w.u32(s.v1).u32(s.v2).u32(s.angle).u32(Fixed(s.offset)).u32(s.line).u32(s.side);
    return Counted(map.segs.size(), std::move(w));
}

Bytes SubsectorLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const auto& [count, first] : map.subsectors)
        w.u32(count).u32(first);
    return Counted(map.subsectors.size(), std::move(w));
}

// Fourteen words per node: the partition, both boxes in 16.16, then the raw child words.
Bytes NodeLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const Node& n : map.nodes)
    {
        w.u32(Fixed(n.x)).u32(Fixed(n.y)).u32(Fixed(n.dx)).u32(Fixed(n.dy));
        for (const auto& box : n.bbox)
            for (int value : box)
                w.u32(Fixed(value));
        w.u32(n.children[0]).u32(n.children[1]);
    }
    return Counted(map.nodes.size(), std::move(w));
}

// Example: x = 5 with xFraction 0x8000 writes 0x58000.
Bytes ThingLump(const MapBuilder& map)
{
    ByteWriter w;
    for (const Thing& t : map.things)
        w.u32(Fixed(t.x) + t.xFraction).u32(Fixed(t.y)).u32(t.angleOrParameter).u32(t.typeAndFlags);
    return Counted(map.things.size(), std::move(w));
}

// Blocks of 128 units from just below and left of the map; every line is listed in
// each block it touches. Blocks without lines share one empty list.
Bytes BlockmapLump(const MapBuilder& map)
{
    Box bounds;
    for (const Vertex& v : map.vertexes)
        bounds.add(v);
    // The origin is 8 units below and left of the lowest vertex: x from 0 to 1088 gives origin -8
    // and (1088 + 8) / 128 + 1 = 9 columns.
    const int originX = bounds.left - 8, originY = bounds.bottom - 8;
    const int columns = (bounds.right - originX) / BlockSize + 1;
    const int rows = (bounds.top - originY) / BlockSize + 1;

    // Blocks are numbered row by row from the bottom.
    std::vector<std::vector<uint32_t>> lists(size_t(columns * rows));
    for (uint32_t l = 0; l < map.lines.size(); ++l)
    {
        const Vertex& a = map.vertexes[map.lines[l].v1];
        const Vertex& b = map.vertexes[map.lines[l].v2];
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
            {
                const int bx = originX + column * BlockSize, by = originY + row * BlockSize;
                // A bounding-box test against the half-open block, which for an axis-aligned line
                // is the line itself; a line ending exactly on a block's left or lower edge is
                // listed in that block too.
                if (std::min(a.x, b.x) < bx + BlockSize && std::max(a.x, b.x) >= bx &&
                    std::min(a.y, b.y) < by + BlockSize && std::max(a.y, b.y) >= by)
                    lists[size_t(row * columns + column)].push_back(l);
            }
    }

    // Offsets count words from the lump start: 4 header words, then one per block, so with 36
    // blocks the first list sits at word 40.
    const uint32_t headerWords = 4 + uint32_t(lists.size());
    ByteWriter w;
    w.u32(Fixed(originX)).u32(Fixed(originY)).u32(uint32_t(columns)).u32(uint32_t(rows));
    std::vector<uint32_t> offsets;
    ByteWriter data;
    uint32_t emptyList = NoIndex;
    for (const std::vector<uint32_t>& list : lists)
    {
        // Every later empty block points at the first empty list.
        if (list.empty() && emptyList != NoIndex)
        {
            offsets.push_back(emptyList);
            continue;
        }
        const uint32_t offset = headerWords + uint32_t(data.size() / 4);
        if (list.empty())
            emptyList = offset;
        offsets.push_back(offset);
        for (uint32_t line : list)
            data.u32(line);
        // Each list ends with an all-ones word.
        data.u32(0xFFFFFFFF);
    }
    for (uint32_t offset : offsets)
        w.u32(offset);
    // Header, offsets, then the lists in block order.
    w.bytes(data.data());
    return w.take();
}

// One bit per pair of sectors; zero everywhere: every sector may see every other.
Bytes RejectLump(const MapBuilder& map)
{
    // Example: 11 sectors need 121 bits, rounded up to 16 bytes.
    const size_t count = map.sectors.size();
    return Bytes((count * count + 7) / 8, 0);
}
}

// Only map rows are used; each gets its own design.
void AddMaps(kegtest::KegBuilder& keg, const ContentTables& tables, const Scale& scale)
{
    int m = 0;
    for (const ResourceInfo& row : tables.resources)
    {
        if (row.kind != ResourceKind::Map)
            continue;
        // m counts map rows in table order, so the n-th map row gets design n - 1 whatever its
        // kegnum.
        const MapBuilder map = DesignMap(m++, scale);
        // A group of ten lumps under kegnum + 1, in a fixed order; only the blockmap and reject
        // are written packed.
        keg.group(LumpType, row.kegnum + 1);
        keg.raw(VertexLump(map));
        keg.raw(SectorLump(map));
        keg.raw(SidedefLump(map));
        keg.raw(LinedefLump(map));
        keg.packed(BlockmapLump(map));
        keg.raw(SegLump(map));
        keg.raw(SubsectorLump(map));
        keg.raw(NodeLump(map));
        keg.packed(RejectLump(map));
        keg.raw(ThingLump(map));
    }
}
}
