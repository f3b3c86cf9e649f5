/*
 * Builds scene objects and templates from JSON files. BuildObject makes an object, fresh or as a
 * copy of a template, and ApplyObjectFields fills it in, calling BuildComponent for its components
 * and BuildObject again for its children. One FileBuild per file or object list gathers what was
 * made and what must wait; Finish then runs the deferred work and validates the components. A
 * failure is thrown as an exception, and the build's objects are removed before it leaves.
 * LoadTemplate keeps finished templates in a cache by file name, and a template may itself use
 * others.
 */
#include "platform/core/content.h"

#include <cmath>

#include "platform/core/content_json.h"
#include "platform/core/fields.h"
#include "platform/core/load_context.h"

namespace volley {

namespace {

// The cache only points at the templates, which live in Scene::templates(). A lookup calls Alive()
// on the entry, so an entry must not outlast its object's memory.
std::map<std::string, SceneObject*>& TemplateCache() {
  static std::map<std::string, SceneObject*> c;
  return c;
}
// The files whose loading has begun and not ended, outermost to innermost, so that LoadTemplate
// can tell when a template leads back to itself.
std::set<std::string>& TemplatesLoading() {
  static std::set<std::string> s;
  return s;
}

// The state of one build. roots holds the objects without a parent, for path lookups and for
// detaching after a failure; made holds what a failure must remove. deferred and validate wait for
// Finish.
struct FileBuild {
  const JsonDoc* doc;
  World* world;
  std::vector<SceneObject*> roots;
  std::vector<SceneObject*> made;
  std::vector<std::function<void()>> deferred;
  std::vector<std::pair<Component*, std::string>> validate;  // component, JSON pointer
};

// These checks take the pointer and the description of a value as
// functions: nearly every value is fine, and the text is wanted only then.
template <class Ptr, class What>
const std::string& TextAt(const JsonDoc& doc, const Json& v, const Ptr& ptr, const What& what) {
  // The usual case returns a reference into the document without a copy, so the result must not be
  // used after the document is gone.
  if (v.is_string()) return v.get_ref<const std::string&>();
  return RequireString(doc, v, ptr(), what());
}

template <class Ptr, class What>
Vector3 ReadVector(const JsonDoc& doc, const Json& v, const Ptr& ptr, const What& what) {
  if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
    doc.Fail(ptr(), what() + ": expected [x, y, z] numbers, got " + JsonShown(v));
  for (size_t i = 0; i < 3; i++)
    if (!std::isfinite(v[i].get<double>())) RequireNumber(doc, v[i], ptr(), what());
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// Resolves a path as content writes it: "." is the object itself, "./Hand" is looked up below it,
// and "Player/Hand" starts at the root named Player. When several roots share that name, a longer
// path tries each in turn until one has the rest, while a bare name gives the first. Null when
// nothing matches.
SceneObject* FindInFile(FileBuild& fb, SceneObject* self, const std::string& path) {
  if (path == ".") return self;
  if (path.rfind("./", 0) == 0) {
    Node* n = self->node()->Find(path.substr(2));
    return n ? n->object() : nullptr;
  }
  std::string first = path.substr(0, path.find('/'));
  for (SceneObject* r : fb.roots) {
    if (r->name != first) continue;
    if (first.size() == path.size()) return r;
    Node* n = r->node()->Find(path.substr(first.size() + 1));
    if (n) return n->object();
  }
  return nullptr;
}

// Makes one component and loads its fields before the object gets it. The pointer ptr is its place
// in the document, kept for errors here and in Finish.
void BuildComponent(FileBuild& fb, SceneObject* obj, const Json& j, const std::string& ptr) {
  const JsonDoc& doc = *fb.doc;
  auto where = [obj] { return "object '" + ObjectPathOf(obj) + "'"; };
  if (!j.is_object()) doc.Fail(ptr, where() + ": expected a component object with a \"type\"");
  auto typeIt = j.find("type");
  if (typeIt == j.end() || !typeIt->is_string()) doc.Fail(ptr, where() + ": component without a \"type\" text");
  const std::string& typeName = typeIt->get_ref<const std::string&>();
  const ComponentType* type = ComponentRegistry::Get().Find(typeName);
  if (!type) doc.Fail(JsonPointerChild(ptr, "type"), where() + ": unknown component type '" + typeName + "'");
  std::unique_ptr<Component> comp = type->make();
  Component* raw = comp.get();
  // Each field's context is a child of this one, named by the field's key.
  LoadContext owner;
  owner.doc = fb.doc;
  owner.pointer = ptr;
  owner.object = obj;
  owner.component = typeName;
  // Field loaders can put work here that needs objects built later in the file; Finish runs it
  // once they exist.
  owner.deferred = &fb.deferred;
  FileBuild* fbp = &fb;
  // Holds the address of fb, so it may be called only while the build that owns fb is running.
  owner.findObject = [fbp, obj](const std::string& path) { return FindInFile(*fbp, obj, path); };
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "type") continue;
    if (key == "enabled") {
      if (!it->is_boolean())
        doc.Fail(JsonPointerChild(ptr, key),
                 where() + ", component '" + typeName + "', field 'enabled': expected true or false");
      comp->SetEnabled(it->get<bool>());
      continue;
    }
    const FieldInfo* f = type->FindField(key);
    if (!f) {
      std::string known;
      for (auto& fi : type->fields) known += (known.empty() ? "" : ", ") + fi.name;
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, as the loop is left
      doc.Fail(JsonPointerChild(ptr, key), where() + ", component '" + typeName + "': unknown field '" + key + "'" +
                                               (known.empty() ? " (it has none)" : " (known: " + known + ")"));
    }
    LoadContext ctx = owner.Child(it.value(), key);
    f->load(*raw, ctx);
  }
  // Until here comp owns the component, so a field that fails to load destroys it and the object
  // never sees it. raw stays usable for Finish after the release.
  obj->AddComponent(comp.release());
  fb.validate.push_back({raw, ptr});
}

SceneObject* BuildObject(FileBuild& fb, const Json& j, const std::string& ptr, SceneObject* parent);

// Applies the fields in the order the JSON object yields them, so none may rely on another being
// set already; the name is the exception, as BuildObject sets it beforehand. fromTemplate allows
// the "template" key, which BuildObject has used by then.
void ApplyObjectFields(FileBuild& fb, SceneObject* obj, const Json& j, const std::string& ptr, bool fromTemplate) {
  const JsonDoc& doc = *fb.doc;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    auto fptr = [&] { return JsonPointerChild(ptr, key); };
    auto where = [&] { return "object '" + ObjectPathOf(obj) + "', field '" + key + "'"; };
    if (key == "name" || key == "under" || (key == "template" && fromTemplate)) {
      // BuildObject names the object first; "under" is read where the parent
      // places its children, "template" by the template loader.
      continue;
    } else if (key == "tag") {
      obj->tag = TextAt(doc, v, fptr, where);
    } else if (key == "layer") {
      if (!v.is_number_integer()) RequireInteger(doc, v, fptr(), where());
      // Read wide and checked before narrowing: 4294967297 cast straight to a 32-bit int would
      // pass as layer 1.
      long long l = v.get<long long>();
      if (l < 0 || l > 31) doc.Fail(fptr(), where() + ": expected a layer from 0 to 31");
      obj->layer = static_cast<int>(l);
    } else if (key == "active") {
      if (!v.is_boolean()) doc.Fail(fptr(), where() + ": expected true or false");
      obj->SetActive(v.get<bool>());
    } else if (key == "position") {
      obj->node()->SetLocalPosition(ReadVector(doc, v, fptr, where));
    } else if (key == "rotation") {
      obj->node()->SetLocalRotation(Quaternion::Euler(ReadVector(doc, v, fptr, where)));
    } else if (key == "scale") {
      obj->node()->SetLocalScale(ReadVector(doc, v, fptr, where));
    } else if (key == "components") {
      if (!v.is_array()) doc.Fail(fptr(), where() + ": expected a list of components");
      std::string listPtr = fptr();
      // The pointer grows with each level: the first component of the third scene object is at
      // "/objects/2/components/0".
      for (size_t i = 0; i < v.size(); i++) BuildComponent(fb, obj, v[i], JsonPointerChild(listPtr, i));
    } else if (key == "children") {
      if (!v.is_array()) doc.Fail(fptr(), where() + ": expected a list of objects");
      std::string listPtr = fptr();
      for (size_t i = 0; i < v.size(); i++) {
        std::string cptr = JsonPointerChild(listPtr, i);
        SceneObject* parent = obj;
        // "under": a child placed deeper in a template's hierarchy (a sword in the hand).
        if (v[i].is_object() && v[i].contains("under")) {
          auto uptr = [&] { return JsonPointerChild(cptr, "under"); };
          const std::string& path = TextAt(doc, v[i]["under"], uptr, [&] { return where() + ", 'under'"; });
          // The search runs as each child is reached, so it finds only what is below obj by then:
          // the template's copied objects, or children placed earlier.
          Node* n = obj->node()->Find(path);
          if (!n)
            doc.Fail(uptr(), where() + ", 'under': expected the path of an object below '" + ObjectPathOf(obj) +
                                 "' (such as \"Hips/Spine\"), got \"" + ShownValue(path) + "\"");
          parent = n->object();
        }
        // A child that is not a JSON object skips the "under" lookup and is refused by
        // BuildObject.
        BuildObject(fb, v[i], cptr, parent);
      }
    } else {
      doc.Fail(fptr(),
               "object '" + ObjectPathOf(obj) + "': unknown field '" + key +
                   "' (expected name, tag, layer, active, position, rotation, scale, components, children, under" +
                   (fromTemplate ? ", template" : "") + ")");
    }
  }
}

// Both ways of making an object record it in fb before its fields are applied, since a field or a
// child deeper down may throw and the cleanup must find it. A null parent makes it a root.
SceneObject* BuildObject(FileBuild& fb, const Json& j, const std::string& ptr, SceneObject* parent) {
  const JsonDoc& doc = *fb.doc;
  if (!j.is_object()) doc.Fail(ptr, "expected an object");
  SceneObject* obj = nullptr;
  auto tmpl = j.find("template");
  if (tmpl != j.end()) {
    auto tptr = [&] { return JsonPointerChild(ptr, "template"); };
    const std::string& file = TextAt(doc, *tmpl, tptr, [] { return std::string("field 'template'"); });
    SceneObject* t = nullptr;
    try {
      t = Content::LoadTemplate(file);
    } catch (const ContentError& e) {
      // Wraps the template's own error, so the message gives the place that uses the template and
      // then the fault inside it; nested templates add a layer each.
      doc.Fail(tptr(), std::string("template '") + file + "' could not be loaded:\n  " + e.what());
    }
    obj = Scene::CopyHierarchy(t, *fb.world, parent, fb.made);
    if (!parent) fb.roots.push_back(obj);
    // Its new name first: the other fields' errors name it as this file does.
    if (auto n = j.find("name"); n != j.end())
      obj->name = TextAt(
          doc, *n, [&] { return JsonPointerChild(ptr, "name"); },
          [&] { return "object '" + ObjectPathOf(obj) + "', field 'name'"; });
    // These fields go on top of the copy. A component listed here is made new by BuildComponent;
    // it does not edit one the template brought.
    ApplyObjectFields(fb, obj, j, ptr, true);
    return obj;
  }
  std::string name = "Object";
  if (auto n = j.find("name"); n != j.end()) {
    auto nptr = [&] { return JsonPointerChild(ptr, "name"); };
    name = TextAt(doc, *n, nptr, [] { return std::string("field 'name'"); });
  }
  obj = fb.world->NewObject(name, parent);
  fb.made.push_back(obj);
  if (!parent) fb.roots.push_back(obj);
  ApplyObjectFields(fb, obj, j, ptr, false);
  return obj;
}

// Deferred work comes first, so that Validate sees the fields it fills in. A deferred function
// must not add another to the list, as that could invalidate the loop. Components copied from a
// template are not in validate: they were checked when the template's own file was loaded.
void Finish(FileBuild& fb) {
  for (auto& d : fb.deferred) d();
  for (auto& [c, ptr] : fb.validate) {
    FieldErrors errors;
    c->Validate(errors);
    if (!errors.errors.empty()) {
      // Only the component's first error is reported, since Fail leaves by throwing.
      auto& [field, expected] = errors.errors.front();
      std::string fptr = JsonPointerChild(ptr, field);
      // NOLINTBEGIN(performance-inefficient-string-concatenation): built once, as the loop is left
      fb.doc->Fail(fptr, "object '" + ObjectPathOf(c->object()) + "', component '" + c->type().name + "', field '" +
                             field + "': expected " + expected);
      // NOLINTEND(performance-inefficient-string-concatenation)
    }
  }
}

}  // namespace

// Keeps the file's order. The scene files are not opened here, so a missing one shows only when
// BuildScene loads it.
std::vector<std::string> Content::LoadSceneList() {
  JsonDoc doc = LoadJsonFile(Files::InContent("scenes.json"), "scenes.json");
  const Json& list = RequireMember(doc, doc.root, "", "scenes");
  if (!list.is_array() || list.empty()) doc.Fail("/scenes", "field 'scenes': expected a non-empty list of scene files");
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); i++)
    out.push_back(RequireString(doc, list[i], JsonPointerChild("/scenes", i), "scene " + std::to_string(i)));
  return out;
}

std::vector<SceneObject*> BuildObjects(const JsonDoc& doc, const Json& objects, const std::string& pointer,
                                       World& world) {
  FileBuild fb{&doc, &world, {}, {}, {}, {}};
  if (!objects.is_array()) doc.Fail(pointer, "expected a list of objects");
  Scene::BuildingScope building;
  try {
    for (size_t i = 0; i < objects.size(); i++) BuildObject(fb, objects[i], JsonPointerChild(pointer, i), nullptr);
    Finish(fb);
    Content::MarkInstanceRoots(fb.roots);
  } catch (...) {
    // Nothing half-built stays behind.
    Content::DetachRoots(fb.roots);
    world.Remove(fb.made);
    throw;
  }
  // Children are included, not just roots: a plain object with two plain children gives three
  // entries.
  return fb.made;
}

// The document lasts only for this call, so built objects must copy any text they keep from it.
std::vector<SceneObject*> Content::BuildScene(const std::string& file) {
  JsonDoc doc = LoadJsonFile(Files::InContent(file), file);
  const Json& objects = RequireMember(doc, doc.root, "", "objects");
  return BuildObjects(doc, objects, "/objects", Scene::live());
}

// Returns the cached template while it is alive, otherwise builds it and replaces the entry. If
// a.json uses b.json and b.json uses a.json, the third call finds a.json still loading and throws
// instead of recursing without end.
SceneObject* Content::LoadTemplate(const std::string& file) {
  auto& cache = TemplateCache();
  if (auto it = cache.find(file); it != cache.end() && it->second->Alive()) return it->second;
  if (TemplatesLoading().count(file)) throw ContentError(file + ": the template contains itself");
  TemplatesLoading().insert(file);
  try {
    JsonDoc doc = LoadJsonFile(Files::InContent(file), file);
    const Json& obj = RequireMember(doc, doc.root, "", "object");
    FileBuild fb{&doc, &Scene::templates(), {}, {}, {}, {}};
    SceneObject* root = nullptr;
    try {
      root = BuildObject(fb, obj, "/object", nullptr);
      Finish(fb);
      Content::MarkInstanceRoots(fb.roots);
    } catch (...) {
      Content::DetachRoots(fb.roots);
      // Removes only this file's objects; a nested template that finished has its own build and
      // stays cached.
      Scene::templates().Remove(fb.made);
      throw;
    }
    TemplatesLoading().erase(file);
    // Cached only after Finish and the marking, so a lookup never gets a half-built template.
    cache[file] = root;
    return root;
  } catch (...) {
    // Without this, a later try at the same file would be told that it contains itself.
    TemplatesLoading().erase(file);
    throw;
  }
}

// Gives the objects collected under a root that root as their instance root. A template copied in
// as a child therefore points to the top of the whole tree, not to its own top object.
void Content::MarkInstanceRoots(const std::vector<SceneObject*>& roots) {
  for (SceneObject* r : roots) {
    std::vector<SceneObject*> tree;
    r->CollectHierarchy(tree, true);
    for (SceneObject* o : tree) o->instanceRoot_ = r;
  }
}

// Must run before World::Remove, while the root pointers can still be followed.
void Content::DetachRoots(const std::vector<SceneObject*>& roots) {
  for (SceneObject* r : roots) r->DetachRaw();
}

// Forgets the pointers and destroys no object; the next LoadTemplate of a file builds it anew.
void Content::ClearTemplates() { TemplateCache().clear(); }

}  // namespace volley
