/*
 * Decodes plans, items and the catalogue in place. Each one walks its ForEachField list through
 * DecodeFields and reports whether any member was present.
 */
#include "client/service/store_catalog.h"

#include "client/service/record_decoding.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, VipPlan& plan) {
  return DecodeFields(cursor, plan);
}

bool Decode(const JsonCursor& cursor, StoreItem& item) {
  return DecodeFields(cursor, item);
}

bool Decode(const JsonCursor& cursor, StoreCatalog& catalog) {
  return DecodeFields(cursor, catalog);
}

}  // namespace lanterna
