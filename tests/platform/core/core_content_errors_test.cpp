// A content error quotes the whole place of the fault: the line of the
// faulty value, the object path, the component and the field path down into
// lists and records, also when the value is an object reference checked only
// once the whole file is built.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/content.h"
#include "platform/core/fields.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// A record that offers one field for each kind of fault the cases provoke inside a list: a plain
// number, a list of vectors whose elements have an index of their own, and an object reference
// that is looked up after the other values are read.
struct Span {
  float from = 0;
  std::vector<Vector3> points;
  Ref<SceneObject> target;
  // The names given here are both the keys the JSON uses and the parts quoted in messages, so
  // renaming one changes texts such as 'spans[1].from' in the cases below.
  static void Describe(RecordBuilder<Span>& b) {
    b.Field("from", &Span::from).Field("points", &Span::points).Field("target", &Span::target);
  }
};

// Holds the records one level down, so a fault in them needs the full path from component to list
// index to record field. A `peer` names an object in the JSON but asks for its FieldHolder, so it
// can fail in two ways: no such object, or an object without that component.
class FieldHolder : public Component {
  VOLLEY_COMPONENT(FieldHolder)
 public:
  std::vector<Span> spans;
  Ref<FieldHolder> peer;
};
VOLLEY_REGISTER(FieldHolder) {
  // The order of registration shows in a message: the unknown-field case expects "known: spans,
  // peer".
  t.Field("spans", &FieldHolder::spans);
  t.Field("peer", &FieldHolder::peer);
}

class ContentErrorsTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    // The cases for renamed instances name their template by a path relative to this folder.
    // Without it they would stop at a template that can't be found, not at the fault they are
    // about.
    o.contentDir = FixturePath("core");  // units/holder.json
    return o;
  }
  std::vector<SceneObject*> Build(const std::string& text) { return BuildSceneText(doc, text); }
  // Kept in the fixture so that the parsed document outlives the call to Build.
  JsonDoc doc;
};

// One faulty scene text with the message it must give. The line number isn't written down here;
// the test works it out from where the needle stands.
struct ErrorCase {
  const char* name;
  const char* json;
  const char* needle;   // the faulty value; the message names its line
  const char* message;  // all of the message after "test.json:LINE: "
};
// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// its four pointers.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ContentErrorMessages : public ContentErrorsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ContentErrorMessages, QuoteLineObjectComponentAndFieldPath) {
  const ErrorCase& c = GetParam();
  std::string text = c.json;
  // This finds the first match, so a needle must not occur earlier in the text than the faulty
  // value, or the line would be counted from the wrong place.
  size_t at = text.find(c.needle);
  // Stops here when a needle is mistyped, because the count below would otherwise run far past the
  // end of the text.
  ASSERT_NE(at, std::string::npos) << c.needle;
  // Lines count from 1, so the number is one more than the newlines before the needle. In
  // "record_in_list" two newlines come before "far", which gives "test.json:3: ".
  int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  try {
    Build(text);
    // Reached only when the build accepts the faulty text. It records the failure and returns, and
    // the handler below is not involved.
    FAIL() << "no error";
  } catch (const ContentError& e) {
    // Compares the whole message, not a part of it, so any change to the wording, the quoting or
    // the path format has to be made in the cases too.
    EXPECT_EQ(std::string(e.what()), "test.json:" + std::to_string(line) + ": " + c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ContentErrorMessages,
    ::testing::Values(
        ErrorCase{"record_in_list", R"({"objects": [{"name": "A", "components": [{"type": "FieldHolder", "spans": [
  {"from": 1},
  {"from": "far"}]}]}]})",
                  "\"far\"",
                  "object 'A', component 'FieldHolder', field 'spans[1].from': expected a number, got \"far\""},
        ErrorCase{"vector_element_in_record", R"({"objects": [{"name": "A", "components": [{"type": "FieldHolder",
  "spans": [{"points": [[0, 0, 0],
    [1, 2,
      null]]}]}]}]})",
                  "null",
                  "object 'A', component 'FieldHolder', field 'spans[0].points[1][2]': expected a number, got null"},
        ErrorCase{"short_vector_in_record", R"({"objects": [{"name": "A", "components": [{"type": "FieldHolder",
  "spans": [{"points": [[0, 0, 0],
    [1, 2]]}]}]}]})",
                  "[1, 2]",
                  "object 'A', component 'FieldHolder', field 'spans[0].points[1]': expected [x, y, z], got [1,2]"},
        ErrorCase{"unknown_record_field", R"({"objects": [{"name": "A", "components": [{"type": "FieldHolder",
  "spans": [{"from": 1,
    "form": 2}]}]}]})",
                  "\"form\"",
                  "object 'A', component 'FieldHolder', field 'spans[0].form': expected a known field (unknown field "
                  "'form'), got 2"},
        ErrorCase{"dangling_reference_in_record", R"({"objects": [{"name": "A", "components": [{"type": "FieldHolder",
  "spans": [{"target": "."},
    {"target": "Nowhere"}]}]},
  {"name": "B"}]})",
                  "\"Nowhere\"",
                  "object 'A', component 'FieldHolder', field 'spans[1].target': expected a path to an object in this "
                  "file, or a template file, got \"Nowhere\""},
        ErrorCase{"reference_without_the_component", R"({"objects": [{"name": "A", "children": [{"name": "Kid",
  "components": [{"type": "FieldHolder",
    "peer": "B"}]}]},
  {"name": "B"}]})",
                  "\"B\"}",
                  "object 'A/Kid', component 'FieldHolder', field 'peer': expected an object with the component this "
                  "field needs at 'B', got \"B\""},
        ErrorCase{"layer_out_of_range", R"({"objects": [{"name": "A", "children": [{"name": "B",
  "layer": 40}]}]})",
                  "40", "object 'A/B', field 'layer': expected a layer from 0 to 31"},
        ErrorCase{"layer_not_whole", R"({"objects": [{"name": "A",
  "layer": 1.5}]})",
                  "1.5", "object 'A', field 'layer': expected a whole number, got 1.5"},
        ErrorCase{"tag_not_text", R"({"objects": [{"name": "A",
  "tag": 3}]})",
                  "3", "object 'A', field 'tag': expected a text, got 3"},
        ErrorCase{"active_not_bool", R"({"objects": [{"name": "A",
  "active": 1}]})",
                  "1", "object 'A', field 'active': expected true or false"},
        ErrorCase{"rotation_short", R"({"objects": [{"name": "A",
  "rotation": [0, 90]}]})",
                  "[0, 90]", "object 'A', field 'rotation': expected [x, y, z] numbers, got [0,90]"},
        ErrorCase{"components_not_a_list", R"({"objects": [{"name": "A",
  "components": {}}]})",
                  "{}", "object 'A', field 'components': expected a list of components"},
        ErrorCase{"children_not_a_list", R"({"objects": [{"name": "A",
  "children": 2}]})",
                  "2", "object 'A', field 'children': expected a list of objects"},
        ErrorCase{"under_not_text", R"({"objects": [{"name": "A", "children": [{"name": "B",
  "under": 5}]}]})",
                  "5", "object 'A', field 'children', 'under': expected a text, got 5"},
        ErrorCase{"under_nowhere", R"({"objects": [{"name": "A", "children": [{"name": "B"}, {"name": "C",
  "under": "B/X"}]}]})",
                  "\"B/X\"",
                  "object 'A', field 'children', 'under': expected the path of an object below 'A' (such as "
                  "\"Hips/Spine\"), got \"B/X\""},
        ErrorCase{"unknown_object_field", R"({"objects": [{"name": "A",
  "colour": 1}]})",
                  "1",
                  "object 'A': unknown field 'colour' (expected name, tag, layer, active, position, rotation, scale, "
                  "components, children, under)"},
        ErrorCase{"name_not_text", R"({"objects": [{"tag": "T",
  "name": 5}]})",
                  "5", "field 'name': expected a text, got 5"},
        ErrorCase{"component_not_an_object", R"({"objects": [{"name": "A", "components": [
  5]}]})",
                  "5", "object 'A': expected a component object with a \"type\""},
        ErrorCase{"component_without_type", R"({"objects": [{"name": "A", "components": [
  {"peer": null}]}]})",
                  "{\"peer\"", "object 'A': component without a \"type\" text"},
        ErrorCase{"enabled_not_bool", R"({"objects": [{"name": "A", "components": [{"type": "FieldHolder",
  "enabled": "yes"}]}]})",
                  "\"yes\"", "object 'A', component 'FieldHolder', field 'enabled': expected true or false"},
        ErrorCase{"unknown_component_field", R"({"objects": [{"name": "A", "components": [{"type": "FieldHolder",
  "spanz": []}]}]})",
                  "[]", "object 'A', component 'FieldHolder': unknown field 'spanz' (known: spans, peer)"},
        ErrorCase{"template_not_text", R"({"objects": [{"name": "A",
  "template": 7}]})",
                  "7", "field 'template': expected a text, got 7"},
        // Keys are read in name order, so "components" and "children" come
        // before "name": a renamed instance must still be named as here.
        ErrorCase{"field_of_renamed_instance", R"({"objects": [{"template": "units/holder.json", "name": "Shot",
  "components": [{"type": "FieldHolder", "spans": [{"from": "far"}]}]}]})",
                  "\"far\"",
                  "object 'Shot', component 'FieldHolder', field 'spans[0].from': expected a number, got \"far\""},
        ErrorCase{
            "reference_of_renamed_instance", R"({"objects": [{"template": "units/holder.json", "name": "Shot",
  "children": [{"name": "Kid", "components": [{"type": "FieldHolder", "peer": "Nowhere"}]}]}]})",
            "\"Nowhere\"",
            "object 'Shot/Kid', component 'FieldHolder', field 'peer': expected a path to an object in this file, "
            "or a template file, got \"Nowhere\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first object refers to B, which comes later in the file, and B refers back into A. Neither
// order of building could settle both on the way, so the references have to wait until every
// object exists.
TEST_F(ContentErrorsTest, ReferencesInsideListsResolveOnceTheFileIsBuilt) {
  auto made = Build(R"({"objects": [
    {"name": "A", "components": [{"type": "FieldHolder", "peer": "B", "spans": [
      {"target": "./Kid"}, {"target": "B"}, {"target": "."}]}],
     "children": [{"name": "Kid"}]},
    {"name": "B", "components": [{"type": "FieldHolder", "spans": [{"target": "A/Kid"}]}]}]})");
  SceneObject* a = Scene::Find("A");
  SceneObject* b = Scene::Find("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Reached through the node tree and not by a path, so the expected pointer doesn't depend on the
  // lookup being tested.
  SceneObject* kid = a->node()->GetChild(0)->object();
  auto* ha = a->GetComponent<FieldHolder>();
  auto* hb = b->GetComponent<FieldHolder>();
  // An ASSERT, because the lines below index the list and must not run when it is shorter.
  ASSERT_EQ(ha->spans.size(), 3u);
  // A path that starts with "./" is taken from the object that holds the component, here A; "B" is
  // looked up from the top of the file, and "." is the holder itself.
  EXPECT_EQ(ha->spans[0].target.get(), kid);
  EXPECT_EQ(ha->spans[1].target.get(), b);
  EXPECT_EQ(ha->spans[2].target.get(), a);
  // The path names object B, yet the reference ends at B's FieldHolder, since that is the type of
  // the field.
  EXPECT_EQ(ha->peer.get(), hb);
  ASSERT_EQ(hb->spans.size(), 1u);
  // B reaches the same Kid through the full path "A/Kid" that A reached through "./Kid".
  EXPECT_EQ(hb->spans[0].target.get(), kid);
}

}  // namespace

}  // namespace volley
