// The desktop shell's core logic, without any window toolkit.
#pragma once

#include "core/content_type.h"
#include "core/deep_link.h"
#include "core/deep_link_facility.h"
#include "core/handoff.h"
#include "core/identity.h"
#include "core/open_external.h"
#include "core/permissions.h"
#include "core/result.h"
#include "core/site_store.h"
#include "core/window.h"
#include "core/workspace_address.h"
