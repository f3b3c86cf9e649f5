/*
 * Before the first frame, sets the depth texture mode of the camera on its own object; validation
 * reports an object without one.
 */
#include "hud/depth_texture.h"

#include "platform/core/fields.h"
#include "platform/render/camera.h"

namespace volley {

VOLLEY_REGISTER(DepthTexture) {}

void DepthTexture::Validate(FieldErrors& errors) const {
  if (!GetComponent<Camera>()) errors.Fail("type", "a Camera on the same object");
}

void DepthTexture::BeforeFirstFrame() {
  cam_ = Ref<Camera>(GetComponent<Camera>());
  if (cam_) cam_->depthTextureMode = DepthTextureMode::Depth;
}

}  // namespace volley
