/*
 * Names a compaction reason for display; a value other than Overflow reads "Threshold".
 */
#include "vorandel_compaction/types.h"

namespace vorandel_compaction::types {

std::string_view compaction_reason_text(CompactionReason reason) {
  return reason == CompactionReason::Overflow ? "Overflow" : "Threshold";
}

}  // namespace vorandel_compaction::types
