// A management-query provider for tests: answers every statement with the
// objects added to it, and keeps the statements it was given.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "client/device/wmi.h"

namespace lanterna::testing {

class FakeWmiProvider : public WmiProvider {
 public:
  using Properties = std::map<WideString, WmiValue>;

  // Added objects are returned, in insertion order, by every later Execute, whatever the statement
  // or namespace.
  void AddObject(Properties properties) { objects_.push_back(std::move(properties)); }

  std::vector<std::unique_ptr<WmiObject>> Execute(const WideString& wql,
                                                  const WideString& nameSpace) override {
    // Statements and namespaces are recorded in call order, so tests can check what was queried
    // and where.
    statements.push_back(wql);
    namespaces.push_back(nameSpace);
    std::vector<std::unique_ptr<WmiObject>> out;
    for (const Properties& p : objects_) {
      // Each call builds new objects that hold copies of the properties, so the caller owns them.
      out.push_back(std::make_unique<Object>(p));
    }
    return out;
  }

  std::vector<WideString> statements;
  std::vector<WideString> namespaces;

 private:
  class Object : public WmiObject {
   public:
    explicit Object(Properties p) : p_(std::move(p)) {}
    std::optional<WmiValue> Get(const WideString& name) const override {
      auto it = p_.find(name);
      // An absent property gives nullopt, not an empty value.
      return it == p_.end() ? std::nullopt : std::optional<WmiValue>(it->second);
    }

   private:
    Properties p_;
  };
  std::vector<Properties> objects_;
};

}  // namespace lanterna::testing
