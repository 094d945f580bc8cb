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

enum ShapeRecordType : uint8_t { StyleChange = 0, CurvedEdge = 1, StraightEdge = 2 };

enum StyleChangeFlags : uint8_t {
    StateMoveTo = 0x01,
    StateFillStyle0 = 0x02,
    StateFillStyle1 = 0x04,
    StateLineStyle = 0x08,
    StateNewStyles = 0x10,
};

// A record takes as little as six bits of the file, so a shape holds its records by value and
// the fields are laid out without padding: 64 bytes.
struct ShapeRecord {
    uint8_t type = StyleChange;
    uint8_t flags = 0;
    // Style indices are at most 15 bits wide in the file.
    uint16_t fillStyle0 = 0;
    uint16_t fillStyle1 = 0;
    uint16_t lineStyle = 0;
    int32_t moveX = 0;
    int32_t moveY = 0;
    int32_t newFillStyleCount = 0;
    int32_t newLineStyleCount = 0;
    std::unique_ptr<FillStyle[]> newFillStyles;
    std::unique_ptr<LineStyle[]> newLineStyles;
    int32_t controlX = 0;
    int32_t controlY = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    int32_t deltaX = 0;
    int32_t deltaY = 0;
};

struct PathPoint {
    int32_t x = 0;  // shape twips
    int32_t y = 0;
    int32_t devX = 0;  // device twips, from the last transform
    int32_t devY = 0;
    FillStyle *fill0 = nullptr;  // styles of the edge leaving this point
    FillStyle *fill1 = nullptr;
    LineStyle *line = nullptr;
};

// The points of one path: a run of the shape's point storage, which holds every path's points
// in one block (one allocation per shape rather than one per path). Read like a vector.
class PathPoints {
  public:
    PathPoints() = default;
    PathPoints(std::vector<PathPoint> *storage, size_t first) : storage(storage), first(first) {}
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    PathPoint &operator[](size_t i) const { return (*storage)[first + i]; }
    PathPoint &back() const { return (*this)[count - 1]; }
    PathPoint *begin() const { return count ? storage->data() + first : nullptr; }
    PathPoint *end() const { return count ? storage->data() + first + count : nullptr; }
    // Appends a point to the storage, which must end with this run.
    void push_back(const PathPoint &point) {
        storage->push_back(point);
        count++;
    }

  private:
    std::vector<PathPoint> *storage = nullptr;
    size_t first = 0;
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
    void setFillStyles(std::unique_ptr<FillStyle[]> styles, int32_t count);
    void setLineStyles(std::unique_ptr<LineStyle[]> styles, int32_t count);
    void addRecord(std::unique_ptr<ShapeRecord> record);
    void addRecord(ShapeRecord &&record) { records.push_back(std::move(record)); }
    void buildPaths();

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
    const std::vector<ShapeRecord> &getRecords() const { return records; }
    const std::vector<Path> &getPaths() const { return paths; }
    // How often the points were transformed to device twips (the cache is keyed on the matrix).
    int32_t getTransformCount() const { return transformCount; }

  private:
    int32_t defineLevel;
    std::unique_ptr<FillStyle[]> fillStyles;
    int32_t fillStyleCount = 0;
    std::unique_ptr<LineStyle[]> lineStyles;
    int32_t lineStyleCount = 0;
    // Whether setFillStyles / setLineStyles gave the shape tables at all (font glyphs get none,
    // and their fill indices then resolve to glyphFill).
    bool hasFillTable = false;
    bool hasLineTable = false;
    // Each shape keeps its own records; nothing is shared between shapes.
    std::vector<ShapeRecord> records;
    Rect bounds;
    std::vector<Path> paths;
    std::vector<PathPoint> points;  // every path's points, path after path
    std::vector<FillTable> fillTables;
    FillStyle glyphFill;
    Matrix lastMatrix;
    int32_t transformCount = 0;
    bool anyLine = false;  // some point carries a line style (set by buildPaths)
};

#endif
