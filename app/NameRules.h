#pragma once
// The one check of every name the station writes to a database or a wire in code page 949
// (product and tool names, titles, folders, the vehicle's code and name): a name that code page
// 949 cannot hold would be written with '?' in place of its characters, and could then match or
// overwrite another row, so it is refused before anything is written, with the reason.

#include <QString>

#include <optional>

// A name field: how messages call it and the most characters its column takes.
struct NameField {
    const char* label;
    int maxLength;
};

// The columns of deploy/ bound the lengths (VARCHAR counts characters).
namespace name_fields {
inline constexpr NameField kProductName{"2.Tool + Option", 100};  // t_product.product_name
inline constexpr NameField kBaseTool{"1.Tool(Org)", 100};         // t_product.reserved_str_01
inline constexpr NameField kEngineId{"ENGINE_ID", 100};           // the control server's product
inline constexpr NameField kVehicleCode{"UGV_CODE", 100};         // t_inspection.ugv_id
inline constexpr NameField kVehicleName{"UGV_NAME", 100};
inline constexpr NameField kSoftwareTitle{"음향검사기 타이틀", 100};
// The pictures' paths (t_inspection.t_filename_img, 512) are the folder and about 80 more.
inline constexpr NameField kResultFolder{"저장폴더", 255};
}  // namespace name_fields

enum class NameFault { Empty, ControlCharacter, NotCp949, TooLong };

struct NameRefusal {
    NameFault fault;
    QString text;  // why, for the operator and the log
};

// Refused: empty or only blanks; a control character (a line break would split the log line and
// the statement); a character code page 949 cannot hold; more characters than the column takes.
// The first rule that fails is reported.
std::optional<NameRefusal> CheckName(const NameField& field, const QString& name);
