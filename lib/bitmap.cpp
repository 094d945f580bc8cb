// Placeholder: replaced by bitmap decoding.
#include "script.h"

struct JpegTables {};
void JpegTablesDeleter::operator()(JpegTables *tables) const { delete tables; }
