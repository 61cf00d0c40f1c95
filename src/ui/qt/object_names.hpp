#pragma once
// The object names of the Qt windows and their widgets, by which the tests and the
// screenshot tool find them among the application's top-level widgets.
namespace tarnivex::qt_names {

inline constexpr const char* kDialog = "selectionDialog";
inline constexpr const char* kDialogLabel = "selectionLabel";
inline constexpr const char* kChoicePrefix = "choice";  // "choice1" .. "choice5"
inline constexpr const char* kRunButton = "runButton";
inline constexpr const char* kCancelButton = "cancelButton";
inline constexpr const char* kUpdating = "updatingWindow";
inline constexpr const char* kUpdatingLabel = "updatingLabel";
inline constexpr const char* kPreparing = "preparingWindow";
inline constexpr const char* kBoxOwner = "boxOwner";

}  // namespace tarnivex::qt_names
