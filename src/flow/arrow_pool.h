// The game's one pool: arrows, twenty made before play.
#pragma once

#include "flow/pool_manager.h"

namespace volley {

class Arrow;

class ArrowPool : public PoolManager<Arrow> {
  VOLLEY_COMPONENT(ArrowPool)

 public:
  static constexpr int kPoolSize = 20;
  void BeforeFirstFrame() override;
  void Validate(FieldErrors& errors) const override;
};

}  // namespace volley
