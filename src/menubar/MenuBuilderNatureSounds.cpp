// The Background Sounds item: made once and refreshed in place, so the open
// menu follows the sound without flicker.
#include "menubar/MenuBuilder.h"
#include "menubar/MenuRows.h"

#include <cmath>

namespace {
const QString kNoSounds = QStringLiteral("No sounds enabled");
constexpr std::size_t kFirstRowIndex = 2;
}  // namespace

void MenuBuilder::menuWillHighlight(const MenuModelItem* item) {
  const bool highlighted = item && natureSoundsItem_ && item == natureSoundsItem_.get();
  if (natureSoundsModel_.isHighlighted() != highlighted) natureSoundsModel_.setHighlighted(highlighted);
}

MenuModelItemPtr MenuBuilder::makeNatureSoundsMenuItem() {
  if (!natureSoundsItem_) {
    natureSoundsItem_ = std::make_shared<MenuModelItem>();
    natureSoundsItem_->title = QStringLiteral("Background Sounds");
    natureSoundsItem_->customRow = MenuRows::kNatureSounds;
    auto sub = std::make_shared<MenuModel>(QStringLiteral("Background Sounds"));
    std::weak_ptr<bool> alive = alive_;
    auto volume = sub->add(std::make_shared<MenuModelItem>());
    volume->customRow = MenuRows::kNatureSoundVolume;
    // The volume row: its play button is the row's action, its slider sets the volume.
    volume->action = [this, alive] {
      if (auto a = alive.lock(); a && *a && s_.toggleSoundPlayback) s_.toggleSoundPlayback();
    };
    volume->onVolumeChanged = [this, alive](double value) {
      if (auto a = alive.lock(); a && *a && s_.setSoundVolume) s_.setSoundVolume(static_cast<float>(value));
    };
    sub->addSeparator();
    sub->addSeparator();
    sub->addItem(QStringLiteral("Background Sounds Settings…"), true, [this, alive] {
      if (auto a = alive.lock(); !a || !*a) return;
      deferred([](MenuBuilder& b) {
        if (b.onOpenSettingsRequested) b.onOpenSettingsRequested(SettingsRoute::sound);
      });
    });
    natureSoundsItem_->submenu = sub;
  }
  refreshNatureSoundsMenu(false);
  return natureSoundsItem_;
}

void MenuBuilder::rebuildNatureSoundRows(MenuModel& submenu) {
  for (const auto& item : natureSoundRowItems_) submenu.remove(item);
  natureSoundRowItems_.clear();
  const QList<MenuSound> sounds = s_.visibleSounds ? s_.visibleSounds() : QList<MenuSound>{};
  natureSoundRowIDs_.clear();
  for (const auto& sound : sounds) natureSoundRowIDs_ << sound.id;
  if (sounds.isEmpty()) {
    auto placeholder = std::make_shared<MenuModelItem>();
    placeholder->title = kNoSounds;
    placeholder->enabled = false;
    submenu.insert(kFirstRowIndex, placeholder);
    natureSoundRowItems_.push_back(placeholder);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  std::size_t index = kFirstRowIndex;
  for (const auto& sound : sounds) {
    auto row = std::make_shared<MenuModelItem>();
    row->title = sound.title;
    row->customRow = MenuRows::kNatureSoundRow;
    row->representedObject = sound.id;
    row->action = [this, alive, id = sound.id] {
      if (auto a = alive.lock(); !a || !*a) return;
      if (s_.toggleSound) s_.toggleSound(id);
      if (isMenuOpen_) rebuildMenu();
    };
    submenu.insert(index++, row);
    natureSoundRowItems_.push_back(row);
  }
}

void MenuBuilder::refreshNatureSoundsMenu(bool animated) {
  const auto loading = s_.loadingSoundID ? s_.loadingSoundID() : std::nullopt;
  const bool playing = s_.isSoundPlaying && s_.isSoundPlaying();
  const auto playback = loading ? NatureSoundMenuPlayback::loading
                        : playing ? NatureSoundMenuPlayback::playing
                                  : NatureSoundMenuPlayback::stopped;
  const QString title = s_.selectedSoundTitle ? s_.selectedSoundTitle() : QString();
  const double volume = std::clamp(s_.soundVolume ? s_.soundVolume() : 0.55, 0.0, 1.0);

  natureSoundsModel_.setAnimatesChanges(animated);
  natureSoundsModel_.setSoundTitle(title);
  natureSoundsModel_.setPlayback(playback);
  if (std::abs(natureSoundsModel_.volume() - volume) > 0.0005) natureSoundsModel_.setVolume(volume);

  if (!natureSoundsItem_) return;
  natureSoundsItem_->title = NatureSoundMenuModel::title(playback, title);
  auto& submenu = *natureSoundsItem_->submenu;
  const QList<MenuSound> sounds = s_.visibleSounds ? s_.visibleSounds() : QList<MenuSound>{};
  QStringList ids;
  for (const auto& sound : sounds) ids << sound.id;
  if (ids != natureSoundRowIDs_ || natureSoundRowItems_.empty()) rebuildNatureSoundRows(submenu);
  const QString selected = s_.selectedSoundID ? s_.selectedSoundID() : QString();
  for (const auto& row : natureSoundRowItems_) {
    if (row->customRow != MenuRows::kNatureSoundRow) continue;
    const QString id = row->representedObject.toString();
    for (const auto& sound : sounds) {
      if (sound.id != id) continue;
      row->title = sound.title + (loading && *loading == id ? QStringLiteral(" - Loading") : QString());
      row->checked = playback != NatureSoundMenuPlayback::stopped && id == selected;
    }
  }
  if (submenu.onChangedInPlace) submenu.onChangedInPlace();
  if (isMenuOpen_ && !isBuilding_ && onMenuChanged) onMenuChanged();
}
