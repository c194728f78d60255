// The Preferences pages: they walk the rows of page_table.h, make each row's
// control shape (row_controls.h) and apply the visibility and enabling rules.
// The controls edit a copy of the settings, which only storing writes back.
#pragma once

#include "ui/preferences/row_controls.h"  // first: see there

#include <functional>
#include <string_view>
#include <vector>

class QWidget;

namespace tarvex {

// The system's own choosers and the "Msg" question.
PreferencesChoosers systemChoosers();

// All sections of the nine pages, built once per opening of the window.
class PreferencesPages {
 public:
  PreferencesPages(std::vector<ThemeInfo> themes, PreferencesChoosers choosers);
  PreferencesPages(const PreferencesPages&) = delete;  // the rows hold on to the members
  PreferencesPages& operator=(const PreferencesPages&) = delete;

  // Builds the controls of every section onto pages[section.page] (450x255 each).
  void build(const std::vector<QWidget*>& pages);
  // Takes a copy of `from` for the window to edit, fills the controls from
  // it, then applies every visibility and enabling rule once.
  void load(const ConversionSettings& from);
  // Controls -> the copy, in page order, with the derived colour-correction
  // switch; then every setting a row edits, the lists its choosers grew
  // included, from the copy into `into`.
  void store(ConversionSettings& into);
  // The rebuild request the Interface page's choices give against `s`.
  int rebuildRequest(const ConversionSettings& s, int current) const;
  // The settings as the window edits them, written back by store() only.
  const ConversionSettings& edited() const { return edited_; }

  // The settings as the controls show them now: the copy with every row
  // stored into it, the copy itself unchanged.
  ConversionSettings current() const;
  // Calls `changed` after every change a control of a row makes.
  void watchEdits(const std::function<void()>& changed);

  // Applies the visibility and enabling rules of one page.
  void applyRules(int page);

  // A row by section name and caption key; nullptr when there is none.
  RowWidgets* find(std::string_view section, std::string_view caption);
  const std::vector<SectionWidgets>& sections() const { return sections_; }

 private:
  void buildSection(SectionWidgets& built, const PageSection& section, QWidget* page);
  void buildRow(SectionWidgets& section, int index);
  void connectRules(SectionWidgets& section, RowWidgets& row);
  void storeRows(ConversionSettings& s) const;
  bool sectionShown(const SectionWidgets& section) const;

  std::vector<ThemeInfo> themes_;
  PreferencesChoosers choosers_;
  ConversionSettings edited_;
  RowContext context_{edited_, choosers_, themes_};
  std::vector<SectionWidgets> sections_;
};

}  // namespace tarvex
