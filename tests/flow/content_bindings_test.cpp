// Names that content binds by text, an animation event's method and a
// button's, are bound when the file loads: a name no component type
// registers stops the load there, naming the file, the line and the name,
// and a known one calls the method without looking anything up by text.
// A button's sound is checked against the content's sound list the same way.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/animation/clip.h"
#include "platform/core/component_type_name.h"
#include "platform/core/fields.h"
#include "platform/core/method_name.h"
#include "platform/interface/widgets.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// Counts its calls, so a test can tell that a binding reached it exactly once.
class Bell : public Component {
  VOLLEY_COMPONENT(Bell)
 public:
  int rings = 0;
  void Ring() { rings++; }
};
// Only the text "Ring" is registered here, which leaves "Rnig" as the name that must be refused.
VOLLEY_REGISTER(Bell) { t.Method("Ring", &Bell::Ring); }

// Code may name a method no type registers (a call it tries, a lookup);
// that gives the name an id but must not let content bind it.
const MethodName kNamedOnlyInCode("Chime");

// The method name falls on the third line, so an error that reported the start of the file would
// not match.
std::string ClipWithEvent(const std::string& method) {
  return "{ \"length\": 1, \"bones\": {},\n  \"events\": [\n    { \"time\": 0.5, \"function\": \"" + method +
         "\" } ] }";
}

std::string ButtonCalling(const std::string& method, const std::string& sound) {
  return R"({"objects": [
  {"name": "Tower", "components": [{"type": "Bell"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [{"name": "Rope", "components": [
    {"type": "InterfaceRect"}, {"type": "Image"},
    {"type": "Button", "target": "Tower",
     "sound": ")" +
         sound + R"(",
     "method": ")" +
         method + R"("}]}]}]})";
}

int LineOf(const std::string& text, const std::string& needle) {
  size_t at = text.find(needle);
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

struct BindingCase {
  const char* what;
  bool button;         // else a clip's event
  const char* method;  // as written in the file
  bool loads;
  // When this is not empty in a case that must not load, the error is expected to name the sound
  // instead of the method.
  const char* sound = "";  // a button's
};

std::ostream& operator<<(std::ostream& o, const BindingCase& c) { return o << c.what; }

class ContentBindings : public EngineTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(ContentBindings, AreBoundAtLoadOrStopItNamingFileLineAndName) {
  const BindingCase& c = GetParam();
  const std::string file = c.button ? "bells.json" : "ring.json";
  const std::string text = c.button ? ButtonCalling(c.method, c.sound) : ClipWithEvent(c.method);
  JsonDoc doc;
  std::string error;
  Button* button = nullptr;
  std::unique_ptr<AnimationClip> clip;
  // Names are bound while the content is built or parsed, so a bad one throws here, before any
  // click or clip event.
  try {
    if (c.button) {
      BuildSceneText(doc, text, file);
      // Rope comes last in the text, so the scene's last object is the one with the Button.
      button = Scene::live().objects().back()->GetComponent<Button>();
    } else {
      clip = AnimationClip::Parse(ParseJson(text, file));
    }
  } catch (const ContentError& e) {
    error = e.what();
  }
  if (!c.loads) {
    // For the misspelled sound this picks "buton", since the method "Ring" in that case is valid.
    const std::string named = *c.sound ? c.sound : c.method;
    EXPECT_NE(error.find(file + ":" + std::to_string(LineOf(text, named)) + ":"), std::string::npos) << error;
    EXPECT_NE(error.find("'" + named + "'"), std::string::npos) << error;
    return;
  }
  ASSERT_EQ(error, "");
  // Clip cases build no Tower, so this stays null and is not used there.
  Bell* bell = Scene::Find("Tower") ? Scene::Find("Tower")->GetComponent<Bell>() : nullptr;
  if (c.button) {
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->method.bound());
    button->Click();
    EXPECT_EQ(bell->rings, 1);
  } else {
    ASSERT_EQ(clip->events.size(), 1u);
    const MethodName& bound = clip->events[0].function;
    // The bound name must match the registered one, and it is then called on a Bell attached to no
    // object, so the call needs nothing from a scene.
    EXPECT_TRUE(bound.Is(Bell::StaticType().methods[0].name));
    Bell loose;
    EXPECT_TRUE(loose.CallMethod(bound));
    EXPECT_EQ(loose.rings, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentBindings,
                         ::testing::Values(BindingCase{"misspelled event", false, "Rnig", false},
                                           BindingCase{"misspelled button binding", true, "Rnig", false},
                                           BindingCase{"event named only in code", false, "Chime", false},
                                           BindingCase{"button binding named only in code", true, "Chime", false},
                                           BindingCase{"event", false, "Ring", true},
                                           BindingCase{"button binding", true, "Ring", true},
                                           BindingCase{"misspelled button sound", true, "Ring", false, "buton"},
                                           BindingCase{"button sound", true, "Ring", true, "button"}),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

// Names content gives that no type registers are unbound, and an unbound
// name is no name at all: it matches nothing, not even another unbound one.
TEST(ContentBindingNames, UnboundNamesMatchNothing) {
  const MethodName misspelled = MethodName::Registered("Rnig");
  const MethodName other = MethodName::Registered("Gnir");
  const MethodName inCode = MethodName::Registered(kNamedOnlyInCode.text());
  const MethodName ring = MethodName::Registered("Ring");
  ASSERT_TRUE(ring.bound());
  for (const MethodName* m : {&misspelled, &other, &inCode}) {
    EXPECT_FALSE(m->bound()) << m->text();
    EXPECT_FALSE(m->Is(misspelled)) << m->text();
    EXPECT_FALSE(m->Is(other)) << m->text();
    EXPECT_FALSE(m->Is(ring)) << m->text();
    EXPECT_FALSE(ring.Is(*m)) << m->text();
  }
  EXPECT_FALSE(MethodName().Is(MethodName())) << "two empty names";
  EXPECT_TRUE(ring.Is(MethodName::Registered("Ring")));
  const ComponentTypeName unknown("Belfry");
  EXPECT_EQ(unknown.type(), nullptr);
  EXPECT_TRUE(ComponentTypeName("Bell").Is(Bell::StaticType()));
  EXPECT_FALSE(unknown.Is(Bell::StaticType()));
}

}  // namespace

}  // namespace volley
