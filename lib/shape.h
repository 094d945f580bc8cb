// Shape: the character of DefineShape 1-3 and of font glyphs, with its records, fill and line
// styles (fillstyle.h), and the paths built from the records.
#ifndef SWF_SHAPE_H
#define SWF_SHAPE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "character.h"
#include "fillstyle.h"
#include "graphic.h"
#include "matrix.h"
#include "shapestore.h"

enum ShapeRecordType : uint8_t { StyleChange = 0, CurvedEdge = 1, StraightEdge = 2 };

enum StyleChangeFlags : uint8_t {
    StateMoveTo = 0x01,
    StateFillStyle0 = 0x02,
    StateFillStyle1 = 0x04,
    StateLineStyle = 0x08,
    StateNewStyles = 0x10,
};

// The fill and line tables a style-change record brings.
struct NewStyles {
    std::unique_ptr<FillStyle[]> fills;
    int32_t fillCount = 0;
    std::unique_ptr<LineStyle[]> lines;
    int32_t lineCount = 0;
};

// A record takes as little as six bits of the file, so a shape holds its records by value, 32
// bytes each: the coordinates of the three kinds share their storage (a record only has those of
// its type), and the rare new-styles tables live outside.
struct ShapeRecord {
    uint8_t type = StyleChange;
    uint8_t flags = 0;
    // Style indices are at most 15 bits wide in the file.
    uint16_t fillStyle0 = 0;
    uint16_t fillStyle1 = 0;
    uint16_t lineStyle = 0;
    union {
        struct {
            int32_t moveX;  // StyleChange with StateMoveTo
            int32_t moveY;
        };
        struct {
            int32_t deltaX;  // StraightEdge
            int32_t deltaY;
        };
        struct {
            int32_t controlX;  // CurvedEdge
            int32_t controlY;
            int32_t anchorX;
            int32_t anchorY;
        };
        int32_t coordinates[4] = {};
    };
    std::unique_ptr<NewStyles> newStyles;  // StyleChange with StateNewStyles
};
static_assert(sizeof(ShapeRecord) <= 32);

// The styles of the edge leaving a point. Styles change far less often than points, so a shape
// keeps each combination once and its points name theirs by index.
struct PointStyles {
    FillStyle *fill0 = nullptr;
    FillStyle *fill1 = nullptr;
    LineStyle *line = nullptr;
};

struct PathPoint {
    int32_t x = 0;  // shape twips
    int32_t y = 0;
    int32_t devX = 0;  // device twips, from the last transform
    int32_t devY = 0;
    uint32_t styles = 0;  // index into the shape's PointStyles
};

// The points of one path: a run of the shape's point storage, which holds every path's points
// in one block allocated at its final size (one allocation per shape rather than one per path).
// Read like a vector.
class PathPoints {
  public:
    PathPoints() = default;
    explicit PathPoints(PathPoint *first) : first(first) {}
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    PathPoint &operator[](size_t i) const { return first[i]; }
    PathPoint &back() const { return first[count - 1]; }
    PathPoint *begin() const { return first; }
    PathPoint *end() const { return first + count; }
    // Appends a point in the storage, which holds room for it after this run.
    void push_back(const PathPoint &point) { first[count++] = point; }

  private:
    PathPoint *first = nullptr;
    size_t count = 0;
};

// A path's points are consecutive; the edge from point i goes to point i + 1.
struct Path {
    PathPoints points;
    FillStyle *fillStyles = nullptr;  // the tables in force when the path began
    int32_t fillStyleCount = 0;
    LineStyle *lineStyles = nullptr;
    int32_t lineStyleCount = 0;
    // The fill tables (indices into the shape's table list) its points' styles can come from: a
    // new-styles record without a move switches tables inside a path, and fills chosen before
    // new styles stay in force after them.
    int32_t firstTable = -1;
    int32_t lastTable = -1;
};

// A fill table of the shape: the initial one or one brought by a new-styles record.
struct FillTable {
    FillStyle *styles = nullptr;  // borrowed from the shape or its record
    int32_t count = 0;
};

class Shape : public Character {
  public:
    Shape(int32_t id, int32_t defineLevel);
    ~Shape() override;
    // Paths point into the shape's own point storage.
    Shape(Shape &&) = delete;
    Shape &operator=(Shape &&) = delete;

    void setBounds(const Rect &rect) { bounds = rect; }
    const Rect &getBounds() const { return bounds; }
    bool coveredBox(Rect &box) const override {
        box = this->bounds;
        return true;
    }
    void setFillStyles(std::unique_ptr<FillStyle[]> styles, int32_t count);
    void setLineStyles(std::unique_ptr<LineStyle[]> styles, int32_t count);
    void addRecord(std::unique_ptr<ShapeRecord> record);
    void addRecord(ShapeRecord &&record) { records.push_back(std::move(record)); }
    // Moves every record of from to the end of the shape's records, which take exactly the room
    // they need; from is left empty with its capacity, for the next shape.
    void takeRecords(std::vector<ShapeRecord> &from);
    // The shape's records stay in the movie's bytes, where span says, and are read from there by
    // store when they are first needed: to build the paths (read into the store's buffer and
    // dropped once the paths are built), or when asked for by getRecords (then kept).
    void setRecordSource(ShapeStore *store, const RecordSpan &span);
    // Builds the paths from the records and tables now; a shape that has not built them does
    // so when it is first drawn (the reader leaves that to the first draw, so that shapes and
    // glyphs never drawn cost no points).
    void buildPaths();
    bool hasPaths() const { return pathsBuilt; }

    int32_t execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) override;
    void drawHitArea(GraphicSurface *device, Matrix *matrix, unsigned char slot) override;
    // Draws the shape into the canvas in its colours, or into the hit map as slot.
    enum Target : int32_t { ToCanvas = 0, ToHitMap = 1 };
    void render(GraphicSurface *device, Matrix *matrix, Cxform *cxform, Target hit, uint8_t slot);

    int32_t getDefineLevel() const { return defineLevel; }
    const FillStyle *getFillStyles() const { return fillStyles.get(); }
    int32_t getFillStyleCount() const { return fillStyleCount; }
    const LineStyle *getLineStyles() const { return lineStyles.get(); }
    int32_t getLineStyleCount() const { return lineStyleCount; }
    // The records in file order, read from the movie's bytes first if they are still there.
    const std::vector<ShapeRecord> &getRecords() const;
    // As many as getRecords().size(), without reading them.
    size_t getRecordCount() const { return source ? span.count : records.size(); }
    const std::vector<Path> &getPaths() const { return paths; }
    const PointStyles &stylesOf(const PathPoint &point) const { return pointStyles[point.styles]; }
    // How often the points were transformed to device twips (the cache is keyed on the matrix).
    int32_t getTransformCount() const { return transformCount; }

  private:
    // The high-quality drawing of the paths (shapehq.cpp), with their device points set for m.
    void renderHigh(GraphicSurface *device, const Matrix &m, const Cxform *cxform);

    int32_t defineLevel;
    std::unique_ptr<FillStyle[]> fillStyles;
    int32_t fillStyleCount = 0;
    std::unique_ptr<LineStyle[]> lineStyles;
    int32_t lineStyleCount = 0;
    // Whether setFillStyles / setLineStyles gave the shape tables at all (font glyphs get none,
    // and their fill indices then resolve to glyphFill).
    bool hasFillTable = false;
    bool hasLineTable = false;
    // Each shape keeps its own records; nothing is shared between shapes. With a source, they
    // are read into records only when asked for (getRecords), after which source is null.
    mutable std::vector<ShapeRecord> records;
    mutable ShapeStore *source = nullptr;
    RecordSpan span;
    Rect bounds;
    std::vector<Path> paths;
    std::vector<PathPoint> points;         // every path's points, path after path
    std::vector<PointStyles> pointStyles;  // the style combinations points name; 0 is none
    std::vector<FillTable> fillTables;
    // The solid fill of a shape without fill tables, in the foreground colour of each draw; made
    // by buildPaths when a fill index resolves to it.
    std::unique_ptr<FillStyle> glyphFill;
    Matrix lastMatrix;
    int32_t transformCount = 0;
    bool anyLine = false;  // some point carries a line style (set by buildPaths)
    bool pathsBuilt = false;
};

#endif
