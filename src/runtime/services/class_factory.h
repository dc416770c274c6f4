// TClassFactory: a registry of classes by name, from which an instance of a
// registered class can be created knowing only the name. It is generic over
// the class-reference type (a pointer to a class descriptor) and the base
// class of the instances. Every instantiation keeps one list of its own,
// created at the first registration and freed when its last entry goes;
// names compare without regard to ASCII case. The list is not locked:
// classes are registered while the program starts and ends, on the main
// thread.
//
// The operations are class-level: they live on the factory's descriptor, so a
// descendant overrides DoCreateInstance in its own descriptor type and is
// called as TMyFactory::Class().CreateInstance(name).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/sysutils.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

QUILLANE_EXCEPTION(EClassFactoryException, Exception);

// Names with the classes registered under them, in the order of registration.
template <class TClassRef>
using TRegisteredClasses = std::vector<std::pair<std::string, TClassRef>>;

template <class TClassRef, class TBase>
class TClassFactoryClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  using TClasses = TRegisteredClasses<TClassRef>;

  const ExceptionClass& GetExceptionClass() const override { return ExceptionClassOf<EClassFactoryException>(); }

  // Creates an instance of aClass; a descendant knows how.
  virtual std::unique_ptr<TBase> DoCreateInstance(TClassRef /*aClass*/) const {
    RaiseError("DoCreateInstance: Implement DoCreateInstance in the descendant class");
  }

  virtual TClassRef FindClassType(std::string_view aName) const {
    const TClasses* list = List();
    if (list == nullptr) RaiseError("FindClassType: Empty factory, cannot create instance");
    for (const auto& entry : *list)
      if (SameText(entry.first, aName)) return entry.second;
    RaiseError("FindClassType: Class not registered \"%s\"", {aName});
  }

  virtual std::unique_ptr<TBase> CreateInstance(std::string_view aName) const {
    return DoCreateInstance(FindClassType(aName));
  }

  virtual void RegisterClass(std::string_view aName, TClassRef aClass) const {
    if (Registered(aName)) RaiseError("RegisterClass: Class already registered \"%s\"", {aName});
    TClasses*& list = List();
    if (list == nullptr) list = new TClasses;
    list->emplace_back(std::string(aName), aClass);
  }

  virtual void UnRegisterClass(std::string_view aName) const {
    TClasses* list = List();
    if (list == nullptr) RaiseError("UnRegisterClass: Empty factory, cannot unregister");
    auto it = list->begin();
    while (it != list->end() && !SameText(it->first, aName)) ++it;
    if (it == list->end()) RaiseError("UnRegisterClass: Class not registered, cannot unregister");
    list->erase(it);
    FreeWhenEmpty();
  }

  // Removes every name aClass is registered under; none is no error.
  virtual void UnRegisterClass(TClassRef aClass) const {
    TClasses* list = List();
    if (list == nullptr) RaiseError("UnRegisterClass: Empty factory, cannot unregister");
    std::erase_if(*list, [aClass](const auto& entry) { return entry.second == aClass; });
    FreeWhenEmpty();
  }

  // Registers aClass under each name in turn.
  void RegisterClass(const std::vector<std::string>& aNames, TClassRef aClass) const {
    for (const std::string& name : aNames) RegisterClass(std::string_view(name), aClass);
  }

  void UnRegisterAll() const {
    delete List();
    List() = nullptr;
  }

  bool Registered(std::string_view aName) const {
    const TClasses* list = List();
    if (list == nullptr) return false;
    for (const auto& entry : *list)
      if (SameText(entry.first, aName)) return true;
    return false;
  }

  bool Registered(TClassRef aClass) const {
    const TClasses* list = List();
    if (list == nullptr) return false;
    for (const auto& entry : *list)
      if (entry.second == aClass) return true;
    return false;
  }

  // Replaces aList's content with the registered names and classes.
  void RegisteredClasses(TClasses* aList) const {
    if (aList == nullptr) RaiseError("RegisteredClasses: Cannot store registered classes into a nil pointer");
    aList->clear();
    if (const TClasses* list = List()) *aList = *list;
  }

 private:
  // One list per instantiation, shared by the descendants' descriptors. The
  // slot itself is never destroyed, so registrations removed while static
  // objects are torn down still find it.
  static TClasses*& List() {
    static TClasses* list = nullptr;
    return list;
  }

  static void FreeWhenEmpty() {
    TClasses*& list = List();
    if (list != nullptr && list->empty()) {
      delete list;
      list = nullptr;
    }
  }
};

template <class TClassRef, class TBase>
class TClassFactory : public TObjectEx {
  using TFactoryClass = TClassFactoryClass<TClassRef, TBase>;
  QUILLANE_CLASS(TClassFactory, TFactoryClass)
};

}  // namespace quillane
