// The container's side of persistence: reset, save and load, each followed by the copy of the
// properties into the engine.

#include "PropertyExchange.h"
#include "TunelinkCtrl.h"

namespace plyrlink {

void CTunelinkCtrl::exchange(PropertyExchange& x) {
  walkPersistedProperties(*this, x);
  copyPropertiesIntoEngine();
}

void CTunelinkCtrl::resetToDefaults() {
  DefaultsExchange defaults;
  exchange(defaults);
}

std::vector<uint8_t> CTunelinkCtrl::saveBlock() {
  BlockWriter writer;
  exchange(writer);
  modified_ = false;
  return writer.block();
}

bool CTunelinkCtrl::loadBlock(std::span<const uint8_t> block) {
  BlockReader reader(block);
  exchange(reader);
  modified_ = false;
  return reader.whole();
}

}  // namespace plyrlink
