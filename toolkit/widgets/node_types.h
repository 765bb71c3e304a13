// The node type ids by which the front end's factory chooses a widget class.
#pragma once

#define NODE_TYPE_PUSH_BUTTON 1002
#define NODE_TYPE_PAGE_CONTAINER 2001
#define NODE_TYPE_VERTICAL_LIST 2002
#define NODE_TYPE_TREE_NODE 2008
#define NODE_TYPE_ANIMATED_PAGE 2010
#define NODE_TYPE_SETUP_PAGE 2011
