/*
 * Gives each default-constructed resource a fresh random identifier, while a copy keeps the one of
 * its source.
 */
#include "ui/view_model/draggable_edit_resource.h"

#include <QUuid>

namespace cutloom {

DraggableEditResource::DraggableEditResource() : uuid_(QUuid::createUuid().toString(QUuid::WithBraces)) {}

DraggableEditResource::~DraggableEditResource() = default;

}  // namespace cutloom
