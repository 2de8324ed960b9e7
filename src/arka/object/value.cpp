/*
 * Gives each Value type the name used in type messages. Most are fixed Dart-style names such as
 * "List<int>", while a custom value reports the typeName it carries.
 */
#include "arka/arka.h"

namespace vexaro::arka {

std::string Value::typeName() const {
    switch (type()) {
    case Type::kNull: return "Null";
    case Type::kInt: return "int";
    case Type::kDouble: return "double";
    case Type::kBool: return "bool";
    case Type::kString: return "String";
    case Type::kBytes: return "Uint8List";
    case Type::kIntList: return "List<int>";
    case Type::kDoubleList: return "List<double>";
    case Type::kBoolList: return "List<bool>";
    case Type::kStringList: return "List<String>";
    case Type::kList: return "List<dynamic>";
    case Type::kMap: return "Map<dynamic, dynamic>";
    case Type::kArkaList: return "ArkaList";
    case Type::kDateTime: return "DateTime";
    case Type::kDateTimeWithoutTZ: return "DateTimeWithoutTZ";
    case Type::kBigInt: return "BigInt";
    case Type::kCustom: return as<CustomValue>().typeName;
    }
    // Reached only for a type value outside the enumerators, since every case returns.
    return "unknown";
}

}  // namespace vexaro::arka
