// MorphShape: the character of DefineMorphShape, a shape between a start and an end form. Its
// styles and edges come in pairs; a placement's ratio (0..65535) chooses the form drawn, each
// point and style in between interpolated from the absolute start and end values (so that a
// tween does not drift as accumulated deltas would). Ratio 0 is exactly the start shape and
// 65535 exactly the end shape.
//
// Only the high-quality path draws morph shapes; the exact one leaves them out.
#ifndef SWF_MORPH_H
#define SWF_MORPH_H

#include <cstdint>
#include <memory>
#include <vector>

#include "character.h"
#include "fillstyle.h"
#include "matrix.h"
#include "shape.h"

class MorphShape : public Character {
  public:
    explicit MorphShape(int32_t id);
    ~MorphShape() override;

    // Filled by the reader: the style pairs (start and end tables of count entries each) and
    // the start and end records.
    void setFillStyles(std::unique_ptr<FillStyle[]> start, std::unique_ptr<FillStyle[]> end,
                       int32_t count);
    void setLineStyles(std::unique_ptr<LineStyle[]> start, std::unique_ptr<LineStyle[]> end,
                       int32_t count);
    std::vector<ShapeRecord> &startRecords() { return startEdges; }
    std::vector<ShapeRecord> &endRecords() { return endEdges; }
    void setBounds(const Rect &start, const Rect &end) {
        startBounds = start;
        endBounds = end;
    }

    // The ratio of the placement drawn next.
    void setRatio(int32_t ratio) { currentRatio = ratio < 0 ? 0 : ratio > 65535 ? 65535 : ratio; }
    int32_t getRatio() const { return currentRatio; }
    int32_t execute(GraphicSurface *device, Matrix *matrix, Cxform *cxform) override;
    // The shape of the form at the ratio (made on first use and kept until the ratio changes).
    Shape *shapeAt(int32_t ratio);

  private:
    std::unique_ptr<FillStyle[]> startFills, endFills;
    int32_t fillCount = 0;
    std::unique_ptr<LineStyle[]> startLines, endLines;
    int32_t lineCount = 0;
    std::vector<ShapeRecord> startEdges, endEdges;
    Rect startBounds, endBounds;
    int32_t currentRatio = 0;
    std::unique_ptr<Shape> form;
    int32_t formRatio = -1;
};

#endif
